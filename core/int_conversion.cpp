#include "int_conversion.h"

#include "errors.h"

#include <limits>
#include <string>

namespace mezamerun::core {
namespace {

std::optional<int> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::int32_t> parseHexPattern(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t pattern = 0;
    for (char c : digits) {
        auto digit = hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        pattern = pattern * 16 + static_cast<std::uint64_t>(*digit);
        if (pattern > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
}

std::optional<std::int32_t> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate the magnitude; INT32_MIN's magnitude is one more than INT32_MAX.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text.front() == '$')
        return parseHexPattern(text.substr(1));
    return parseDecimal(text);
}

std::int32_t strToInt(std::string_view text)
{
    if (auto value = parseInteger(text))
        return *value;
    throw Error(invalidIntegerMessage(text));
}

std::uint16_t toUInt16Checked(std::int64_t value)
{
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max())
        throw Error(std::string(kRangeCheckError));
    return static_cast<std::uint16_t>(value);
}

} // namespace mezamerun::core

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mezamerun::fuzz {

// The program's integer grammar, written out from its rules on its own so
// the fuzz targets have something independent to compare with: leading
// spaces, then either an optional sign and decimal digits within the 32-bit
// signed range, or "$" and hexadecimal digits (either case) taken as a
// 32-bit pattern. The digits run to the end; a tab is not a blank.
inline std::optional<std::int32_t> integerByTheRules(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;

    const bool hex = text.front() == '$';
    bool negative = false;
    if (hex || text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;

    std::uint64_t digitValues[32] = {};
    std::size_t significant = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (significant == 0 && digit == 0)
            continue; // leading zeros change nothing
        if (significant == sizeof digitValues / sizeof digitValues[0])
            return std::nullopt; // far beyond 32 bits either way
        digitValues[significant++] = digit;
    }

    // Eight hex digits fill 32 bits; ten decimal digits reach past 2^31.
    if (significant > (hex ? 8u : 10u))
        return std::nullopt;
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (std::size_t i = 0; i < significant; ++i)
        magnitude = magnitude * base + digitValues[i];

    if (hex)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace mezamerun::fuzz

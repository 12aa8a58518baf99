#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mezamerun::core {

// The one integer grammar of the program: leading blanks, then either an
// optional "+" or "-" with decimal digits, or "$" with hexadecimal digits
// (either letter case); the digits run to the end of the text. A decimal value
// must fit a 32-bit signed integer; hexadecimal digits are taken as a 32-bit
// pattern, so "$FFFFFFFF" is -1 and nine significant digits do not fit.
std::optional<std::int32_t> parseInteger(std::string_view text);

// Text typed by the user into a number; anything else raises
// "'<text>' is not a valid integer value".
std::int32_t strToInt(std::string_view text);

// Storing a number into a 16-bit field: outside 0..65535 raises
// "Range check error" and nothing is stored.
std::uint16_t toUInt16Checked(std::int64_t value);

} // namespace mezamerun::core

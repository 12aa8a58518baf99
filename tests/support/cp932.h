#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mezamerun::test {

// The text in the Japanese ANSI code page (Shift-JIS, code page 932), or
// nothing when a character has no place in it.
std::optional<std::string> toCp932(std::string_view utf8);

// The code points of a UTF-8 text.
std::vector<char32_t> codePoints(std::string_view utf8);

} // namespace mezamerun::test

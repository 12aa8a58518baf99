#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mezamerun::core {

// The INI form of the settings file, read and edited as text.
//
// A line "[name]" opens a section; a line "key=value" in it holds a value.
// Names compare without regard to ASCII case and blanks around names and
// values do not count. Lines starting with ";" or "#" are comments. Where a
// name stands twice, the first one counts.

// The value's text, or empty when the section or the key is missing.
std::string iniValue(std::string_view document, std::string_view section, std::string_view key);

// The document with one value written: replaced in its place, or a new key
// after the last line of its section, or a new section at the end. Every
// other byte stays as it was. Nothing (refused) when a name or the value
// could not be written back as the same name or value: empty names, line
// breaks, "]" in a section name, "=" in a key, blanks around a value.
std::optional<std::string> iniWithValue(std::string_view document, std::string_view section,
                                        std::string_view key, std::string_view value);

} // namespace mezamerun::core

#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mezamerun::fuzz {

// How the settings file reads, written out from its rules on their own so
// the editor has something independent to be checked against.
//
// A line ends at a line feed, a carriage return just before it belonging to
// the ending; a carriage return that is the file's very last byte ends the
// last line too. Blanks are spaces and tabs. A line whose first non-blank is
// "[" and which holds a "]" opens the section named between them; a line
// starting with ";" or "#" is a comment; any other line with "=" in a section
// holds the key before the first "=" and the value after it. Names compare
// without ASCII case, blanks around names and values do not count, and where
// a section or a key stands twice the first one counts.

struct TextLine {
    std::string_view content;
    std::string_view ending;

    bool operator==(const TextLine&) const = default;
};

inline std::vector<TextLine> linesOf(std::string_view document)
{
    std::vector<TextLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document[i] != '\n')
            continue;
        const std::size_t contentEnd = i > start && document[i - 1] == '\r' ? i - 1 : i;
        lines.push_back({document.substr(start, contentEnd - start), document.substr(contentEnd, i + 1 - contentEnd)});
        start = i + 1;
    }
    if (start < document.size()) {
        std::string_view rest = document.substr(start);
        const bool endsInCr = rest.back() == '\r';
        lines.push_back({rest.substr(0, rest.size() - (endsInCr ? 1 : 0)), endsInCr ? "\r" : ""});
    }
    return lines;
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline std::string_view withoutBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline std::string lowerCase(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

inline bool sameName(std::string_view a, std::string_view b)
{
    return lowerCase(a) == lowerCase(b);
}

inline std::optional<std::string_view> openedSection(std::string_view content)
{
    const auto text = withoutBlanks(content);
    const auto close = text.find(']');
    if (text.empty() || text.front() != '[' || close == std::string_view::npos)
        return std::nullopt;
    return withoutBlanks(text.substr(1, close - 1));
}

struct KeyAndValue {
    std::string_view key;
    std::string_view value;
    std::size_t valueStart; // where the value's first non-blank is, or the line's end
};

inline std::optional<KeyAndValue> heldValue(std::string_view content)
{
    const auto text = withoutBlanks(content);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[')
        return std::nullopt;
    const auto equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    std::size_t valueStart = equals + 1;
    while (valueStart < content.size() && isBlank(content[valueStart]))
        ++valueStart;
    return KeyAndValue{withoutBlanks(content.substr(0, equals)), withoutBlanks(content.substr(equals + 1)), valueStart};
}

// Names in lower case, as they compare.
using SectionAndKey = std::pair<std::string, std::string>;

// Every value the document gives when read, by section and key.
inline std::map<SectionAndKey, std::string> valuesOf(std::string_view document)
{
    std::map<SectionAndKey, std::string> values;
    std::set<std::string> sectionsSeen;
    std::string section;
    bool counts = false; // before any section, or in a repeated one, nothing is read
    for (const auto& line : linesOf(document)) {
        if (const auto name = openedSection(line.content)) {
            section = lowerCase(*name);
            counts = sectionsSeen.insert(section).second;
        } else if (const auto held = heldValue(line.content); held && counts) {
            values.try_emplace({section, lowerCase(held->key)}, held->value);
        }
    }
    return values;
}

// Why a write may be refused: the name or the value would not read back as
// itself. Nothing when it would.
inline std::optional<std::string_view> whyItCannotReadBack(std::string_view section, std::string_view key,
                                                           std::string_view value)
{
    const auto hasLineBreak = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    const auto hasBlanksAround = [](std::string_view s) { return withoutBlanks(s) != s; };
    if (section.empty() || key.empty())
        return "an empty name";
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return "a line break";
    if (section.find(']') != std::string_view::npos)
        return "']' in the section name";
    if (key.find('=') != std::string_view::npos)
        return "'=' in the key";
    if (hasBlanksAround(value))
        return "blanks around the value";
    if (hasBlanksAround(section) || hasBlanksAround(key))
        return "blanks around a name";
    if (key.front() == ';' || key.front() == '#')
        return "a key that makes its line a comment";
    if (key.front() == '[')
        return "a key that makes its line a section";
    return std::nullopt;
}

} // namespace mezamerun::fuzz

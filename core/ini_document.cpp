#include "ini_document.h"

#include <vector>

namespace mezamerun::core {
namespace {

constexpr std::string_view kBlanks = " \t";

struct Line {
    std::string_view content; // without the line ending
    // "\n" or "\r\n"; on the last line "\r" alone or empty, when the file
    // ends without a line feed.
    std::string_view ending;
};

std::vector<Line> splitLines(std::string_view document)
{
    std::vector<Line> lines;
    while (!document.empty()) {
        const auto newline = document.find('\n');
        if (newline == std::string_view::npos) {
            // A file cut off after the CR of a CR LF: the CR ends the line,
            // so the line reads the same once a key is added after it.
            const bool cr = document.back() == '\r';
            lines.push_back({document.substr(0, document.size() - (cr ? 1 : 0)), cr ? "\r" : ""});
            break;
        }
        const bool crlf = newline > 0 && document[newline - 1] == '\r';
        const auto contentEnd = crlf ? newline - 1 : newline;
        lines.push_back({document.substr(0, contentEnd), document.substr(contentEnd, newline + 1 - contentEnd)});
        document.remove_prefix(newline + 1);
    }
    return lines;
}

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string_view> sectionName(std::string_view content)
{
    const auto text = trim(content);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const auto close = text.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(text.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::size_t valueStart; // offset of the value within the line's content
};

std::optional<KeyLine> keyLine(std::string_view content)
{
    const auto text = trim(content);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[')
        return std::nullopt;
    const auto equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    auto valueStart = content.find_first_not_of(kBlanks, equals + 1);
    if (valueStart == std::string_view::npos)
        valueStart = content.size();
    return KeyLine{trim(content.substr(0, equals)), valueStart};
}

// Lines [first, end) of a section, the header excluded.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].content);
        if (!name || !sameName(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end].content))
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, SectionSpan span, std::string_view key)
{
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto line = keyLine(lines[i].content);
        if (line && sameName(line->key, key))
            return i;
    }
    return std::nullopt;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool writableNames(std::string_view section, std::string_view key, std::string_view value)
{
    return !trim(section).empty() && trim(section) == section && section.find(']') == std::string_view::npos
        && !trim(key).empty() && trim(key) == key && key.find('=') == std::string_view::npos
        && key.front() != ';' && key.front() != '#' && key.front() != '[' && !hasLineBreak(section)
        && !hasLineBreak(key) && !hasLineBreak(value) && trim(value) == value;
}

std::string_view lineEndingOf(const std::vector<Line>& lines)
{
    for (const auto& line : lines) {
        // A lone CR only ever ends a file cut off inside a CR LF; taken as the
        // file's line ending, it would join the added lines into one.
        if (!line.ending.empty())
            return line.ending == "\r" ? "\r\n" : line.ending;
    }
    return "\n";
}

// What ends a line that another one is added after.
std::string_view endingBeforeNewLine(const Line& line, std::string_view eol)
{
    if (line.ending.empty())
        return eol;
    return line.ending == "\r" ? "\r\n" : line.ending;
}

std::string join(const std::vector<Line>& lines, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        out += lines[i].content;
        out += lines[i].ending;
    }
    return out;
}

} // namespace

std::string iniValue(std::string_view document, std::string_view section, std::string_view key)
{
    const auto lines = splitLines(document);
    const auto span = findSection(lines, section);
    if (!span)
        return {};
    const auto index = findKey(lines, *span, key);
    if (!index)
        return {};
    const auto content = lines[*index].content;
    return std::string(trim(content.substr(keyLine(content)->valueStart)));
}

std::optional<std::string> iniWithValue(std::string_view document, std::string_view section,
                                        std::string_view key, std::string_view value)
{
    if (!writableNames(section, key, value))
        return std::nullopt;
    const auto lines = splitLines(document);
    const std::string_view eol = lineEndingOf(lines);
    const std::string keyValue = std::string(key) + "=" + std::string(value);

    const auto span = findSection(lines, section);
    if (!span) {
        std::string out = join(lines, 0, lines.size() - (lines.empty() ? 0 : 1));
        if (!lines.empty())
            out += std::string(lines.back().content) + std::string(endingBeforeNewLine(lines.back(), eol));
        if (!lines.empty() && !trim(lines.back().content).empty())
            out += eol; // a blank line between sections, for the reader's eye
        return out + "[" + std::string(section) + "]" + std::string(eol) + keyValue + std::string(eol);
    }

    if (const auto index = findKey(lines, *span, key)) {
        const Line& line = lines[*index];
        const auto prefix = line.content.substr(0, keyLine(line.content)->valueStart);
        return join(lines, 0, *index) + std::string(prefix) + std::string(value) + std::string(line.ending)
            + join(lines, *index + 1, lines.size());
    }

    // After the section's last line that is not blank, so blank lines keep
    // separating it from the next section.
    std::size_t last = span->end - 1;
    while (last > span->header && trim(lines[last].content).empty())
        --last;
    const std::string_view lastEnding = endingBeforeNewLine(lines[last], eol);
    return join(lines, 0, last) + std::string(lines[last].content) + std::string(lastEnding) + keyValue
        + std::string(eol) + join(lines, last + 1, lines.size());
}

} // namespace mezamerun::core

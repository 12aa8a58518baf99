// Any bytes as a settings file, and one value written into it (the names and
// the value come from the input too). An accepted write reads back as written,
// every other value reads as before, and only the written line or the added
// lines differ; a refused one is refused only for a name or value that could
// not read back. The reader is held to the written-out rules on the way.
#include "fuzz_check.h"
#include "ini_rules.h"

#include "core/ini_document.h"

#include <algorithm>
#include <iterator>

using namespace mezamerun;
using fuzz::check;
using fuzz::TextLine;

namespace {

struct WriteRequest {
    std::string section;
    std::string key;
    std::string value;
    std::string_view document;

    std::string shown() const
    {
        return "section \"" + fuzz::escaped(section) + "\", key \"" + fuzz::escaped(key) + "\", value \""
            + fuzz::escaped(value) + "\", document \"" + fuzz::escaped(document) + "\"";
    }
};

// "section|key|value|document", with "||" for a "|" in the first three, so
// the starting corpus stays readable and every byte can still reach a name.
WriteRequest requestOf(std::string_view input)
{
    WriteRequest request;
    std::size_t i = 0;
    for (std::string* field : {&request.section, &request.key, &request.value}) {
        while (i < input.size()) {
            if (input[i] != '|') {
                *field += input[i++];
            } else if (i + 1 < input.size() && input[i + 1] == '|') {
                *field += '|';
                i += 2;
            } else {
                ++i;
                break;
            }
        }
    }
    request.document = input.substr(i);
    return request;
}

// Where the rules put the value: over the first such key in the first such
// section, else as a new key of that section, else in a new section.
struct Place {
    enum class Kind { ReplaceValue, AddKey, AddSection } kind;
    std::size_t header = 0;  // AddKey: the section's header line
    std::size_t end = 0;     // AddKey: the line after the section
    std::size_t keyLine = 0; // ReplaceValue
};

Place placeOf(const std::vector<TextLine>& lines, std::string_view section, std::string_view key)
{
    const auto opens = [&](const TextLine& line) {
        const auto name = fuzz::openedSection(line.content);
        return name && fuzz::sameName(*name, section);
    };
    std::size_t header = 0;
    while (header < lines.size() && !opens(lines[header]))
        ++header;
    if (header == lines.size())
        return {Place::Kind::AddSection};
    std::size_t end = header + 1;
    while (end < lines.size() && !fuzz::openedSection(lines[end].content))
        ++end;
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto held = fuzz::heldValue(lines[i].content);
        if (held && fuzz::sameName(held->key, key))
            return {Place::Kind::ReplaceValue, header, end, i};
    }
    return {Place::Kind::AddKey, header, end};
}

bool isFullEnding(std::string_view ending)
{
    return ending == "\n" || ending == "\r\n";
}

bool readsAs(const TextLine& line, std::string_view key, std::string_view value)
{
    const auto held = fuzz::heldValue(line.content);
    return held && held->key == key && held->value == value;
}

void checkTheValueWasReplaced(const std::vector<TextLine>& before, const std::vector<TextLine>& after,
                              std::size_t keyLine, const WriteRequest& request)
{
    const std::string shown = request.shown();
    check(after.size() == before.size(), "a replaced value adds and removes no line", shown);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i != keyLine)
            check(after[i] == before[i], "every line but the written one stays byte for byte", shown);
    }
    const TextLine& old = before[keyLine];
    const auto held = fuzz::heldValue(old.content);
    const auto keptPart = old.content.substr(0, held->valueStart);
    const auto trailingBlanks = old.content.substr(held->valueStart + held->value.size());
    const std::string replaced = std::string(keptPart) + request.value;
    check(after[keyLine].ending == old.ending, "the written line keeps its line ending", shown);
    check(after[keyLine].content == replaced || after[keyLine].content == replaced + std::string(trailingBlanks),
          "only the old value's text changes on the written line",
          shown + ", line now \"" + fuzz::escaped(after[keyLine].content) + "\"");
}

void checkLinesWereAdded(const std::vector<TextLine>& before, const std::vector<TextLine>& after, const Place& place,
                         const WriteRequest& request)
{
    const std::string shown = request.shown();
    check(after.size() > before.size(), "a new key adds lines", shown);
    const std::size_t added = after.size() - before.size();

    std::size_t at = 0;
    while (at < before.size() && after[at] == before[at])
        ++at;
    // A last line without a full ending gets one, so that lines can follow it.
    if (at + 1 == before.size() && after[at].content == before[at].content
        && ((before[at].ending.empty() && isFullEnding(after[at].ending))
            || (before[at].ending == "\r" && after[at].ending == "\r\n")))
        ++at;
    check(std::equal(before.begin() + static_cast<std::ptrdiff_t>(at), before.end(),
                     after.begin() + static_cast<std::ptrdiff_t>(at + added), after.end()),
          "the lines are only added: everything else stays byte for byte", shown);
    for (std::size_t i = at; i < at + added; ++i)
        check(isFullEnding(after[i].ending), "an added line ends in LF or CR LF",
              shown + ", added line \"" + fuzz::escaped(after[i].content) + "\" ends in \""
                  + fuzz::escaped(after[i].ending) + "\"");
    check(readsAs(after[at + added - 1], request.key, request.value), "the last added line is key=value", shown);

    if (place.kind == Place::Kind::AddKey) {
        check(added == 1, "a new key in a section adds one line", shown);
        check(at > place.header && at <= place.end, "a new key goes into its section", shown);
        for (std::size_t i = at; i < place.end; ++i)
            check(fuzz::withoutBlanks(before[i].content).empty(), "a new key follows the section's last line",
                  shown);
        return;
    }
    check(at == before.size(), "a new section goes at the end", shown);
    check(added == 2 || (added == 3 && fuzz::withoutBlanks(after[at].content).empty()),
          "a new section is its header and its key, after at most one blank line", shown);
    const auto header = fuzz::openedSection(after[at + added - 2].content);
    check(header && *header == request.section, "the new section's header names the section", shown);
}

void checkTheReader(std::string_view document, const WriteRequest& request)
{
    const auto values = fuzz::valuesOf(document);
    const std::string shown = request.shown();
    // A few of the values, looked up by names in another case than they stand in.
    std::size_t looked = 0;
    for (auto it = values.begin(); it != values.end() && looked < 8; ++it, ++looked) {
        const auto& [names, value] = *it;
        check(core::iniValue(document, names.first, names.second) == value,
              "iniValue reads what the rules read",
              shown + ", for \"" + fuzz::escaped(names.first) + "\"/\"" + fuzz::escaped(names.second) + "\"");
    }
    const auto written = values.find({fuzz::lowerCase(request.section), fuzz::lowerCase(request.key)});
    check(core::iniValue(document, request.section, request.key) == (written == values.end() ? "" : written->second),
          "iniValue reads the asked names as the rules do", shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WriteRequest request = requestOf(fuzz::asText(data, size));
    checkTheReader(request.document, request);

    const auto result = core::iniWithValue(request.document, request.section, request.key, request.value);
    const auto reason = fuzz::whyItCannotReadBack(request.section, request.key, request.value);
    if (!result) {
        check(reason.has_value(), "a write is refused only when it could not read back", request.shown());
        return 0;
    }
    check(!reason, "a write that could not read back is refused", request.shown() + ": " + std::string(reason.value_or("")));

    auto expected = fuzz::valuesOf(request.document);
    expected[{fuzz::lowerCase(request.section), fuzz::lowerCase(request.key)}] = request.value;
    check(fuzz::valuesOf(*result) == expected, "the value reads back and every other value as before",
          request.shown() + ", result \"" + fuzz::escaped(*result) + "\"");
    checkTheReader(*result, request);

    const auto before = fuzz::linesOf(request.document);
    const auto after = fuzz::linesOf(*result);
    const Place place = placeOf(before, request.section, request.key);
    if (place.kind == Place::Kind::ReplaceValue)
        checkTheValueWasReplaced(before, after, place.keyLine, request);
    else
        checkLinesWereAdded(before, after, place, request);
    return 0;
}

#include "level_record.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>
#include <utility>

namespace mezamerun::core {
namespace {

constexpr std::string_view kVersionLine = "mezamerun levels 1";
constexpr std::string_view kEndLine = "end";
constexpr std::string_view kOutputWord = "output ";
constexpr std::string_view kBeforeWord = "before ";
constexpr std::string_view kSetWord = "set ";
constexpr std::string_view kRingerWord = "ringer ";

// A name stays on its line and reads back byte for byte: the backslash,
// control bytes and DEL are written as \xHH, everything else as it is.
std::string escaped(std::string_view name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (text.size() - i < 4 || text[i + 1] != 'x')
            return std::nullopt;
        const auto high = hexDigit(text[i + 2]);
        const auto low = hexDigit(text[i + 3]);
        if (!high || !low)
            return std::nullopt;
        out += static_cast<char>(*high * 16 + *low);
        i += 3;
    }
    return out;
}

template <typename Number>
std::optional<Number> number(std::string_view word)
{
    Number value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || word.empty())
        return std::nullopt;
    return value;
}

// The words of a line, split at single spaces; an empty word (two spaces,
// a space at an end) makes the line damaged.
std::optional<std::vector<std::string_view>> words(std::string_view line)
{
    std::vector<std::string_view> out;
    while (true) {
        const auto space = line.find(' ');
        const auto word = line.substr(0, space);
        if (word.empty())
            return std::nullopt;
        out.push_back(word);
        if (space == std::string_view::npos)
            return out;
        line.remove_prefix(space + 1);
    }
}

void formatLevel(std::string& out, std::string_view word, const SinkLevel& level)
{
    out += word;
    out += level.level.muted ? '1' : '0';
    out += ' ';
    out += std::to_string(level.level.volume);
    for (const std::uint32_t channel : level.channels) {
        out += ' ';
        out += std::to_string(channel);
    }
    out += '\n';
}

// "<muted 0|1> <volume> <channel>...".
std::optional<SinkLevel> parseLevel(std::string_view text)
{
    const auto parts = words(text);
    if (!parts || parts->size() < 2 || ((*parts)[0] != "0" && (*parts)[0] != "1"))
        return std::nullopt;
    SinkLevel level;
    level.level.muted = (*parts)[0] == "1";
    const auto volume = number<std::uint32_t>((*parts)[1]);
    if (!volume)
        return std::nullopt;
    level.level.volume = *volume;
    for (std::size_t i = 2; i < parts->size(); ++i) {
        const auto channel = number<std::uint32_t>((*parts)[i]);
        if (!channel)
            return std::nullopt;
        level.channels.push_back(*channel);
    }
    return level;
}

// "<pid> <start time>".
std::optional<RingerId> parseRinger(std::string_view text)
{
    const auto parts = words(text);
    if (!parts || parts->size() != 2)
        return std::nullopt;
    const auto pid = number<std::int64_t>((*parts)[0]);
    const auto startTime = number<std::uint64_t>((*parts)[1]);
    if (!pid || *pid <= 0 || !startTime)
        return std::nullopt;
    return RingerId{*pid, *startTime};
}

// Reads the lines one by one; a text that does not end with a line break
// has lost its end.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next()
    {
        const auto end = text_.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto line = text_.substr(0, end);
        text_.remove_prefix(end + 1);
        return line;
    }
    bool atEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

std::optional<std::string_view> after(std::string_view line, std::string_view word)
{
    if (!line.starts_with(word))
        return std::nullopt;
    return line.substr(word.size());
}

bool heldByNobody(const RecordedOutput& output)
{
    return output.ringers.empty();
}

} // namespace

const RecordedOutput* LevelRecord::find(std::string_view sink) const
{
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o.sink == sink; });
    return found == outputs.end() ? nullptr : &*found;
}

RecordedOutput* LevelRecord::find(std::string_view sink)
{
    return const_cast<RecordedOutput*>(std::as_const(*this).find(sink));
}

std::string formatLevelRecord(const LevelRecord& record)
{
    std::string out(kVersionLine);
    out += '\n';
    for (const RecordedOutput& output : record.outputs) {
        out += kOutputWord;
        out += escaped(output.sink);
        out += '\n';
        formatLevel(out, kBeforeWord, output.before);
        formatLevel(out, kSetWord, output.set);
        for (const RingerId& ringer : output.ringers)
            out += std::string(kRingerWord) + std::to_string(ringer.pid) + ' ' + std::to_string(ringer.startTime) + '\n';
    }
    out += kEndLine;
    out += '\n';
    return out;
}

std::optional<LevelRecord> parseLevelRecord(std::string_view text)
{
    Lines lines(text);
    if (lines.next() != kVersionLine)
        return std::nullopt;
    LevelRecord record;
    std::set<std::string, std::less<>> sinks;
    auto line = lines.next();
    while (line && *line != kEndLine) {
        const auto name = after(*line, kOutputWord);
        const auto sink = name ? unescaped(*name) : std::nullopt;
        if (!sink || !sinks.insert(*sink).second)
            return std::nullopt;
        const auto beforeLine = lines.next();
        const auto setLine = lines.next();
        const auto beforeText = beforeLine ? after(*beforeLine, kBeforeWord) : std::nullopt;
        const auto setText = setLine ? after(*setLine, kSetWord) : std::nullopt;
        const auto before = beforeText ? parseLevel(*beforeText) : std::nullopt;
        const auto set = setText ? parseLevel(*setText) : std::nullopt;
        if (!before || !set)
            return std::nullopt;
        RecordedOutput output{*sink, *before, *set, {}};
        for (line = lines.next(); line && line->starts_with(kRingerWord); line = lines.next()) {
            const auto ringer = parseRinger(line->substr(kRingerWord.size()));
            if (!ringer || std::find(output.ringers.begin(), output.ringers.end(), *ringer) != output.ringers.end())
                return std::nullopt;
            output.ringers.push_back(*ringer);
        }
        record.outputs.push_back(std::move(output));
    }
    if (!line || !lines.atEnd())
        return std::nullopt;
    return record;
}

RaiseAnswer holdForRing(LevelRecord& record, const RingerId& ringer, std::string_view sink, const SinkLevel& now,
                        const SinkLevel& toSet)
{
    if (RecordedOutput* output = record.find(sink)) {
        if (std::find(output->ringers.begin(), output->ringers.end(), ringer) == output->ringers.end())
            output->ringers.push_back(ringer);
        return {true, true, output->before};
    }
    if (toSet == now)
        return {false, false, now};
    record.outputs.push_back({std::string(sink), now, toSet, {ringer}});
    return {true, false, now};
}

bool noteLevelSet(LevelRecord& record, std::string_view sink, const SinkLevel& set)
{
    RecordedOutput* output = record.find(sink);
    if (!output)
        return false;
    output->set = set;
    return true;
}

std::vector<RecordedOutput> endRing(LevelRecord& record, const RingerId& ringer)
{
    for (RecordedOutput& output : record.outputs)
        std::erase(output.ringers, ringer);
    return outputsToPutBack(record);
}

std::vector<RecordedOutput> leaveDeadRingers(LevelRecord& record, const std::function<bool(const RingerId&)>& alive)
{
    for (RecordedOutput& output : record.outputs)
        std::erase_if(output.ringers, [&](const RingerId& ringer) { return !alive(ringer); });
    return outputsToPutBack(record);
}

std::vector<RecordedOutput> outputsToPutBack(const LevelRecord& record)
{
    std::vector<RecordedOutput> out;
    std::copy_if(record.outputs.begin(), record.outputs.end(), std::back_inserter(out), heldByNobody);
    return out;
}

void dropAbsentOutputs(LevelRecord& record, const std::vector<std::string>& present, std::size_t keep)
{
    std::size_t kept = 0;
    std::vector<RecordedOutput> outputs;
    for (auto output = record.outputs.rbegin(); output != record.outputs.rend(); ++output) {
        const bool absent = std::find(present.begin(), present.end(), output->sink) == present.end();
        if (heldByNobody(*output) && absent && ++kept > keep)
            continue;
        outputs.push_back(std::move(*output));
    }
    std::reverse(outputs.begin(), outputs.end());
    record.outputs = std::move(outputs);
}

bool putBackDone(LevelRecord& record, std::string_view sink)
{
    return std::erase_if(record.outputs, [&](const RecordedOutput& o) { return o.sink == sink && heldByNobody(o); })
        > 0;
}

LevelPutBack levelPutBack(const RecordedOutput& output, const SinkLevel& now)
{
    LevelPutBack putBack{levelToRestore(output.before.level, output.set.level, now.level), {}};
    if (!putBack.level.volume)
        return putBack;
    if (now.channels == output.set.channels && output.before.channels.size() == now.channels.size()) {
        putBack.channels = output.before.channels;
        return putBack;
    }
    // Scaled as a whole, as the raise was, so the balance the user chose
    // meanwhile stays.
    const std::uint64_t volume = *putBack.level.volume;
    const std::uint64_t loudest = now.channels.empty() ? 0 : std::ranges::max(now.channels);
    for (const std::uint32_t channel : now.channels)
        putBack.channels.push_back(static_cast<std::uint32_t>(loudest == 0 ? volume : channel * volume / loudest));
    return putBack;
}

} // namespace mezamerun::core

#include "core/level_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace mezamerun::core {

void PrintTo(const SinkLevel& level, std::ostream* out)
{
    *out << (level.level.muted ? "muted" : "unmuted") << " at " << level.level.volume << " {";
    for (const std::uint32_t channel : level.channels)
        *out << ' ' << channel;
    *out << " }";
}

void PrintTo(const LevelRecord& record, std::ostream* out)
{
    *out << '\n' << formatLevelRecord(record);
}

void PrintTo(const RecordedOutput& output, std::ostream* out)
{
    PrintTo(LevelRecord{{output}}, out);
}

void PrintTo(const LevelPutBack& putBack, std::ostream* out)
{
    *out << "mute ";
    if (putBack.level.muted)
        *out << (*putBack.level.muted ? "on" : "off");
    else
        *out << "left";
    *out << ", volume ";
    if (putBack.level.volume)
        *out << *putBack.level.volume;
    else
        *out << "left";
    *out << ", channels {";
    for (const std::uint32_t channel : putBack.channels)
        *out << ' ' << channel;
    *out << " }";
}

namespace {

constexpr std::uint32_t kHalf = kNormalVolume / 2;
constexpr std::uint32_t kFivePercent = kNormalVolume / 20;
constexpr std::uint32_t kThirtyPercent = kNormalVolume * 3 / 10;
constexpr std::uint32_t kEightyPercent = kNormalVolume * 4 / 5;

const RingerId kFirstCopy{4211, 90'001};
const RingerId kSecondCopy{5307, 120'344};
// The first copy's pid, given after its end to a later process.
const RingerId kLaterProcessWithFirstPid{4211, 700'512};

const std::string kSpeaker = "alsa_output.pci-0000_00_1f.3.analog-stereo";
const std::string kHdmi = "alsa_output.pci-0000_01_00.1.hdmi-stereo";

// A stereo output, its balance leaning left.
SinkLevel stereo(bool muted, std::uint32_t left, std::uint32_t right)
{
    return {{muted, std::max(left, right)}, {left, right}};
}

// The level the alarm sets on a stereo output: its balance kept.
SinkLevel ringing(const SinkLevel& user)
{
    const OutputLevel level = ringingLevel(user.level);
    SinkLevel set{level, {}};
    for (const std::uint32_t channel : user.channels)
        set.channels.push_back(static_cast<std::uint32_t>(std::uint64_t{channel} * level.volume / user.level.volume));
    return set;
}

const SinkLevel kMutedQuietSpeaker = stereo(true, kFivePercent, kFivePercent * 4 / 5);
const SinkLevel kHdmiAtFivePercent = stereo(false, kFivePercent, kFivePercent);
const SinkLevel kLoudSpeaker = stereo(false, kEightyPercent, kEightyPercent);

// What a copy of the program does when its ring asks for an output, as the
// sound thread will: reads the level, and raises it when it must be.
struct Copy {
    RingerId id;
    RaiseAnswer ringOn(LevelRecord& record, const std::string& sink, SinkLevel& level) const
    {
        const RaiseAnswer answer = holdForRing(record, id, sink, level, ringing(level));
        level = ringing(level);
        return answer;
    }
};

TEST(HoldForRing, RecordsTheUserLevelOrJoinsTheRecordedOne)
{
    const SinkLevel raisedSpeaker = ringing(kMutedQuietSpeaker);
    const RecordedOutput speakerHeldByFirst{kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {kFirstCopy}};
    const RecordedOutput speakerWaiting{kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {}};
    struct Case {
        const char* name;
        LevelRecord record;
        RingerId ringer;
        std::string sink;
        SinkLevel now;
        RaiseAnswer answer;
        LevelRecord after;
    };
    const Case cases[] = {
        {"nothing recorded, the output must be raised", {}, kFirstCopy, kSpeaker, kMutedQuietSpeaker,
         {true, false, kMutedQuietSpeaker}, {{speakerHeldByFirst}}},
        {"nothing recorded, the output is loud enough: nothing to keep", {}, kFirstCopy, kSpeaker, kLoudSpeaker,
         {false, false, kLoudSpeaker}, {}},
        {"the other copy raised it: its before stands, the user's level", {{speakerHeldByFirst}}, kSecondCopy,
         kSpeaker, raisedSpeaker, {true, true, kMutedQuietSpeaker},
         {{{kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {kFirstCopy, kSecondCopy}}}}},
        {"the other copy raised it, and the user turned it down since", {{speakerHeldByFirst}}, kSecondCopy,
         kSpeaker, kHdmiAtFivePercent, {true, true, kMutedQuietSpeaker},
         {{{kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {kFirstCopy, kSecondCopy}}}}},
        {"its put-back still waits", {{speakerWaiting}}, kSecondCopy, kSpeaker, raisedSpeaker,
         {true, true, kMutedQuietSpeaker}, {{{kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {kSecondCopy}}}}},
        {"asked again by the ringer that holds it", {{speakerHeldByFirst}}, kFirstCopy, kSpeaker, raisedSpeaker,
         {true, true, kMutedQuietSpeaker}, {{speakerHeldByFirst}}},
        {"another output recorded: this one is recorded beside it", {{speakerHeldByFirst}}, kFirstCopy,
         kHdmi, kHdmiAtFivePercent, {true, false, kHdmiAtFivePercent},
         {{speakerHeldByFirst, {kHdmi, kHdmiAtFivePercent, ringing(kHdmiAtFivePercent), {kFirstCopy}}}}},
    };
    for (const Case& c : cases) {
        LevelRecord record = c.record;
        const RaiseAnswer answer = holdForRing(record, c.ringer, c.sink, c.now, ringing(c.now));
        EXPECT_EQ(answer.held, c.answer.held) << c.name;
        EXPECT_EQ(answer.joined, c.answer.joined) << c.name;
        EXPECT_EQ(answer.user, c.answer.user) << c.name;
        EXPECT_EQ(record, c.after) << c.name;
    }
}

TEST(OneCopy, RecordsBeforeTheRaiseAndEmptiesTheRecordOncePutBack)
{
    LevelRecord record;
    SinkLevel speaker = kMutedQuietSpeaker;
    SinkLevel loud = kLoudSpeaker;
    const Copy copy{kFirstCopy};
    copy.ringOn(record, kSpeaker, speaker);
    copy.ringOn(record, "loud", loud);
    ASSERT_EQ(record, (LevelRecord{{{kSpeaker, kMutedQuietSpeaker, speaker, {kFirstCopy}}}}))
        << "the user's level is written before the raise; a loud output is not kept";

    // A second later the raise is redone over the user's turning it down:
    // the level the alarm set changes, the user's level does not.
    const SinkLevel turnedDown = stereo(false, kThirtyPercent, kThirtyPercent);
    EXPECT_TRUE(holdForRing(record, kFirstCopy, kSpeaker, turnedDown, ringing(turnedDown)).joined);
    EXPECT_TRUE(noteLevelSet(record, kSpeaker, ringing(turnedDown)));
    EXPECT_EQ(record, (LevelRecord{{{kSpeaker, kMutedQuietSpeaker, ringing(turnedDown), {kFirstCopy}}}}));
    EXPECT_FALSE(noteLevelSet(record, "loud", ringing(loud))) << "not recorded, nothing to note";

    const auto toPutBack = endRing(record, kFirstCopy);
    ASSERT_EQ(toPutBack.size(), 1u);
    EXPECT_EQ(toPutBack[0].sink, kSpeaker);
    EXPECT_EQ(levelPutBack(toPutBack[0], ringing(turnedDown)),
              (LevelPutBack{{true, kMutedQuietSpeaker.level.volume}, kMutedQuietSpeaker.channels}));
    EXPECT_FALSE(record.empty()) << "kept until the put-back is done";
    EXPECT_TRUE(putBackDone(record, kSpeaker));
    EXPECT_TRUE(record.empty());
    EXPECT_FALSE(putBackDone(record, kSpeaker));
}

// Two copies ring at once, on two outputs, and end in either order: neither
// puts back while the other rings, and the last one puts back the user's
// level, never the first copy's raise.
TEST(TwoCopies, TheLastToEndPutsBackTheUserLevel)
{
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first copy ends first" : "the second copy ends first");
        LevelRecord record;
        SinkLevel speaker = kMutedQuietSpeaker;
        SinkLevel hdmi = kHdmiAtFivePercent;
        const Copy first{kFirstCopy};
        const Copy second{kSecondCopy};

        first.ringOn(record, kSpeaker, speaker);
        first.ringOn(record, kHdmi, hdmi);
        // The second copy finds both raised, and would otherwise keep the
        // raise as the user's level.
        const auto speakerAnswer = second.ringOn(record, kSpeaker, speaker);
        const auto hdmiAnswer = second.ringOn(record, kHdmi, hdmi);
        EXPECT_TRUE(speakerAnswer.held && speakerAnswer.joined);
        EXPECT_EQ(speakerAnswer.user, kMutedQuietSpeaker);
        EXPECT_EQ(hdmiAnswer.user, kHdmiAtFivePercent);

        const Copy& endsFirst = firstEndsFirst ? first : second;
        const Copy& endsLast = firstEndsFirst ? second : first;
        EXPECT_TRUE(endRing(record, endsFirst.id).empty()) << "the other copy still rings";
        EXPECT_TRUE(outputsToPutBack(record).empty());
        EXPECT_EQ(record.outputs.size(), 2u);

        const auto toPutBack = endRing(record, endsLast.id);
        ASSERT_EQ(toPutBack.size(), 2u);
        EXPECT_EQ(toPutBack[0].before, kMutedQuietSpeaker);
        EXPECT_EQ(levelPutBack(toPutBack[0], speaker),
                  (LevelPutBack{{true, kMutedQuietSpeaker.level.volume}, kMutedQuietSpeaker.channels}));
        EXPECT_EQ(toPutBack[1].before, kHdmiAtFivePercent);
        EXPECT_EQ(levelPutBack(toPutBack[1], hdmi),
                  (LevelPutBack{{std::nullopt, kFivePercent}, kHdmiAtFivePercent.channels}));
        EXPECT_TRUE(putBackDone(record, kSpeaker));
        EXPECT_TRUE(putBackDone(record, kHdmi));
        EXPECT_TRUE(record.empty());
    }
}

// A copy that ended while ringing (a crash, SIGKILL) left its outputs
// raised: the next start puts back those no living copy holds, property by
// property, the user's change since winning.
TEST(AfterACrash, TheDeadRingersOutputsArePutBackAtStart)
{
    const SinkLevel raisedSpeaker = ringing(kMutedQuietSpeaker);
    const SinkLevel raisedHdmi = ringing(kHdmiAtFivePercent);
    const LevelRecord left{{
        {kSpeaker, kMutedQuietSpeaker, raisedSpeaker, {kFirstCopy}},
        {kHdmi, kHdmiAtFivePercent, raisedHdmi, {kFirstCopy, kSecondCopy}},
    }};
    struct Case {
        const char* name;
        std::vector<RingerId> alive;
        std::vector<std::string> toPutBack;
    };
    const Case cases[] = {
        {"the dead copy rang alone", {}, {kSpeaker, kHdmi}},
        {"another copy still rings on one output", {kSecondCopy}, {kSpeaker}},
        {"a later process has the dead copy's pid", {kLaterProcessWithFirstPid}, {kSpeaker, kHdmi}},
        {"both still ring (the record was read before their end)", {kFirstCopy, kSecondCopy}, {}},
    };
    for (const Case& c : cases) {
        LevelRecord record = left;
        const auto alive = [&](const RingerId& ringer) {
            return std::find(c.alive.begin(), c.alive.end(), ringer) != c.alive.end();
        };
        std::vector<std::string> sinks;
        for (const RecordedOutput& output : leaveDeadRingers(record, alive))
            sinks.push_back(output.sink);
        EXPECT_EQ(sinks, c.toPutBack) << c.name;
        EXPECT_EQ(record.outputs.size(), 2u) << c.name << ": kept until put back";
    }
}

TEST(LevelPutBack, TheUserChangeWinsPropertyByPropertyAndTheBalanceGoesBackExactly)
{
    const SinkLevel before = kMutedQuietSpeaker; // left 5 %, right 4 %
    const SinkLevel set = ringing(before);       // left 50 %, right 40 %
    const RecordedOutput output{kSpeaker, before, set, {}};
    struct Case {
        const char* name;
        SinkLevel now;
        LevelPutBack putBack;
    };
    const Case cases[] = {
        {"nobody touched it", set, {{true, kFivePercent}, before.channels}},
        {"the user muted it: the volume still goes back", {{true, kHalf}, set.channels},
         {{std::nullopt, kFivePercent}, before.channels}},
        {"the user turned it up: the mute still goes back", stereo(false, kEightyPercent, kEightyPercent),
         {{true, std::nullopt}, {}}},
        {"the user moved the balance alone: the new balance at the user's volume",
         stereo(false, kHalf / 2, kHalf), {{true, kFivePercent}, {kFivePercent / 2, kFivePercent}}},
        {"the user muted and turned it", stereo(true, kThirtyPercent, kThirtyPercent), {}},
        {"put back already (by another copy)", before, {}},
        {"re-created with one channel more: scaled as found", {set.level, {kHalf, kHalf * 4 / 5, kHalf / 2}},
         {{true, kFivePercent}, {kFivePercent, kFivePercent * 4 / 5, kFivePercent / 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelPutBack(output, c.now), c.putBack) << c.name;

    const RecordedOutput volumeOnly{kSpeaker, {{true, kFivePercent}, {}}, {{false, kHalf}, {}}, {}};
    EXPECT_EQ(levelPutBack(volumeOnly, {{false, kHalf}, {}}), (LevelPutBack{{true, kFivePercent}, {}}))
        << "no channels recorded: the volume alone";
}

// The put-back that fails (a stalled server, an output unplugged) waits in
// the record, and a new ring joins it instead of taking the raise for the
// user's level.
TEST(WaitingPutBack, StaysRecordedUntilDoneAndANewRingJoinsIt)
{
    LevelRecord record;
    SinkLevel speaker = kMutedQuietSpeaker;
    SinkLevel hdmi = kHdmiAtFivePercent;
    const Copy first{kFirstCopy};
    first.ringOn(record, kSpeaker, speaker);
    first.ringOn(record, kHdmi, hdmi);
    ASSERT_EQ(endRing(record, kFirstCopy).size(), 2u);

    // The speaker is put back; the HDMI output is gone from the server.
    EXPECT_TRUE(putBackDone(record, kSpeaker));
    ASSERT_EQ(outputsToPutBack(record).size(), 1u);
    EXPECT_EQ(outputsToPutBack(record)[0].sink, kHdmi) << "an output that went away waits for its return";
    EXPECT_EQ(outputsToPutBack(record).size(), 1u) << "asking again drops nothing";

    // It returns, still raised, as the next alarm rings.
    const Copy second{kSecondCopy};
    const auto answer = second.ringOn(record, kHdmi, hdmi);
    EXPECT_TRUE(answer.joined);
    EXPECT_EQ(answer.user, kHdmiAtFivePercent);
    EXPECT_TRUE(outputsToPutBack(record).empty()) << "it rings again: no put-back now";
    EXPECT_FALSE(putBackDone(record, kHdmi)) << "a put-back finished after the join does not drop the join";
    ASSERT_EQ(endRing(record, kSecondCopy).size(), 1u);
    EXPECT_TRUE(putBackDone(record, kHdmi));
    EXPECT_TRUE(record.empty());
}

TEST(LevelRecordText, ReadsBackWhatItWroteWhateverTheSinkNames)
{
    const std::string awkwardNames[] = {
        "",
        " leading and trailing blanks ",
        "back\\slash and \\x41 written by hand",
        "line\nbreak",
        "carriage\rreturn",
        std::string("nul\0byte", 8),
        "\x7f\x01\x1f\t",
        "ヘッドホン (USB)",
        "output before set ringer end",
        "\xff\xfe not UTF-8",
    };
    LevelRecord record;
    std::int64_t pid = 100;
    for (const std::string& name : awkwardNames) {
        record.outputs.push_back({name, stereo(true, 0, kFivePercent), stereo(false, kHalf, kHalf), {}});
        for (std::int64_t i = 0; i < pid % 3; ++i)
            record.outputs.back().ringers.push_back({pid + i, static_cast<std::uint64_t>(pid * 1000 + i)});
        ++pid;
    }
    record.outputs.push_back({"no channels", {{true, 0}, {}}, {{false, 0xffffffff}, {}}, {{1, 0}}});
    record.outputs.push_back({"many channels", {{false, 1}, {1, 2, 3, 4, 5, 6, 7, 8}}, {{false, 2}, {2}},
                              {{0x7fffffffffffffff, 0xffffffffffffffff}}});

    const std::string text = formatLevelRecord(record);
    EXPECT_EQ(parseLevelRecord(text), record) << text;
    std::ptrdiff_t lines = 2; // the version and the end
    for (const RecordedOutput& output : record.outputs)
        lines += 3 + static_cast<std::ptrdiff_t>(output.ringers.size());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lines) << "each name stays on its line:\n" << text;
    EXPECT_EQ(parseLevelRecord(formatLevelRecord({})), LevelRecord{});
    EXPECT_EQ(formatLevelRecord({}), "mezamerun levels 1\nend\n");
}

TEST(LevelRecordText, ADamagedTextOrAnotherVersionReadsAsNothing)
{
    const std::string good = "mezamerun levels 1\n"
                             "output sink\\x0aone\n"
                             "before 1 3276 3276 2621\n"
                             "set 0 32768 32768 26214\n"
                             "ringer 4211 90001\n"
                             "output two\n"
                             "before 0 100\n"
                             "set 0 32768\n"
                             "end\n";
    ASSERT_TRUE(parseLevelRecord(good)) << "the cases below damage this text";
    // Cut anywhere, it is damaged: a rename that never happened cannot
    // pass for a shorter record.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(parseLevelRecord(good.substr(0, length))) << "cut after " << length << " bytes";

    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a later version", replaced("levels 1", "levels 2")},
        {"no version", replaced("mezamerun levels 1\n", "")},
        {"something after the end", good + "output three\n"},
        {"a blank line", replaced("end\n", "\nend\n")},
        {"line ends of another system", replaced("\n", "\r\n")},
        {"an escape cut short", replaced("\\x0a", "\\x0")},
        {"an escape of another kind", replaced("\\x0a", "\\n")},
        {"an escape in capitals", replaced("\\x0a", "\\x0A")},
        {"a mute that is not 0 or 1", replaced("before 1", "before 2")},
        {"a volume beyond 32 bits", replaced("3276 3276", "4294967296 3276")},
        {"a negative volume", replaced("set 0 32768 32768", "set 0 -32768 32768")},
        {"no volume", replaced("before 0 100", "before 0")},
        {"two blanks", replaced("before 1 3276", "before 1  3276")},
        {"a blank at the end", replaced("26214\n", "26214 \n")},
        {"a letter in a number", replaced("90001", "9000l")},
        {"pid 0", replaced("ringer 4211", "ringer 0")},
        {"a ringer without start time", replaced("ringer 4211 90001", "ringer 4211")},
        {"the same ringer twice", replaced("ringer 4211 90001\n", "ringer 4211 90001\nringer 4211 90001\n")},
        {"the same sink twice", replaced("output two", "output sink\\x0aone")},
        {"no before line", replaced("before 0 100\n", "")},
        {"set before before", replaced("before 0 100\nset 0 32768\n", "set 0 32768\nbefore 0 100\n")},
        {"a ringer outside an output", replaced("levels 1\n", "levels 1\nringer 1 1\n")},
        {"an unknown line", replaced("ringer", "holder")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parseLevelRecord(c.text)) << c.name << ":\n" << c.text;
}

// Outputs gone from the server wait for their return, but only the last few
// recorded: the record stays small however many docks and headsets came and
// went. What a ringer holds, and what the server has, is never dropped.
TEST(WaitingPutBack, OnlyTheLastFewGoneOutputsAreKept)
{
    LevelRecord record;
    for (int i = 0; i < 40; ++i)
        record.outputs.push_back({"gone-" + std::to_string(i), kMutedQuietSpeaker, kLoudSpeaker, {}});
    record.outputs.push_back({kSpeaker, kMutedQuietSpeaker, kLoudSpeaker, {}});
    record.outputs.push_back({kHdmi, kHdmiAtFivePercent, kLoudSpeaker, {kFirstCopy}});
    record.outputs.insert(record.outputs.begin(), {"gone-held", kMutedQuietSpeaker, kLoudSpeaker, {kSecondCopy}});

    dropAbsentOutputs(record, {kSpeaker}, 3);

    std::vector<std::string> left;
    for (const RecordedOutput& output : record.outputs)
        left.push_back(output.sink);
    EXPECT_EQ(left, (std::vector<std::string>{"gone-held", "gone-37", "gone-38", "gone-39", kSpeaker, kHdmi}));
}

} // namespace
} // namespace mezamerun::core

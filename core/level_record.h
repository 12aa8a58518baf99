#pragma once

#include "audible_output.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mezamerun::core {

// The record of the user's output levels, kept from before the alarm raises
// an output until that output is put back, so that the user's level outlives
// a crash of the program and two running copies never take each other's
// raise for the user's level. Each running copy that rings is a ringer; an
// output stays recorded while any ringer holds it raised, and after that
// until it is put back.

// A running copy of the program. The start time (in clock ticks since boot)
// tells it apart from a later process that got the same pid.
struct RingerId {
    std::int64_t pid = 0;
    std::uint64_t startTime = 0;

    auto operator<=>(const RingerId&) const = default;
};

// An output's mute and volume with the volumes of its channels, so that a
// balance between them goes back exactly. No channels: the volume alone.
struct SinkLevel {
    OutputLevel level;
    std::vector<std::uint32_t> channels;

    bool operator==(const SinkLevel&) const = default;
};

struct RecordedOutput {
    std::string sink; // the sound server's name of the output
    SinkLevel before; // the user's, from before the first raise
    SinkLevel set;    // the alarm's, as last set
    std::vector<RingerId> ringers; // those that hold it raised now, in order

    bool operator==(const RecordedOutput&) const = default;
};

struct LevelRecord {
    std::vector<RecordedOutput> outputs; // one per sink, in the order recorded

    bool empty() const { return outputs.empty(); }
    const RecordedOutput* find(std::string_view sink) const;
    RecordedOutput* find(std::string_view sink);

    bool operator==(const LevelRecord&) const = default;
};

// The record as text: a version line, then lines per output, then an end
// line. Any byte may stand in a sink's name.
std::string formatLevelRecord(const LevelRecord& record);

// The record back from its text; nothing for a damaged text or one of
// another version, which the caller then leaves as it is.
std::optional<LevelRecord> parseLevelRecord(std::string_view text);

struct RaiseAnswer {
    // Whether the ringer holds the output now; not when it was not recorded
    // and needs no raise.
    bool held = false;
    // Whether it was recorded already (another copy rings, or a put-back
    // still waits): then its recorded "before" stands.
    bool joined = false;
    // The user's level to keep for the output.
    SinkLevel user;
};

// A ringer about to raise an output found at `now`, to `toSet`. A recorded
// output is joined and keeps its "before"; otherwise the output is recorded
// with `now` as the user's level and `toSet` as the alarm's, unless the two
// are equal (nothing to raise, nothing to record). Called again by a ringer
// that holds the output already, it changes nothing. A joining ringer that
// then sets a level notes it with noteLevelSet().
RaiseAnswer holdForRing(LevelRecord& record, const RingerId& ringer, std::string_view sink, const SinkLevel& now,
                        const SinkLevel& toSet);

// The level the alarm set on a recorded output, again or anew (the raise is
// redone while the alarm rings); its "before" stays. False when the output
// is not recorded.
bool noteLevelSet(LevelRecord& record, std::string_view sink, const SinkLevel& set);

// A ringer's ring ends: it leaves every output it holds. Returns the outputs
// that no ringer holds any more, which are to be put back now; they stay in
// the record until putBackDone().
std::vector<RecordedOutput> endRing(LevelRecord& record, const RingerId& ringer);

// At start: the ringers that are no longer alive leave. Returns the outputs
// that no ringer holds, which are to be put back.
std::vector<RecordedOutput> leaveDeadRingers(LevelRecord& record, const std::function<bool(const RingerId&)>& alive);

// The outputs that no ringer holds: their put-back waits, and is retried.
// An output the server no longer has stays among them until it returns.
std::vector<RecordedOutput> outputsToPutBack(const LevelRecord& record);

// The outputs no ringer holds whose sink the server does not have now stay
// recorded, to be put back when it returns; only the `keep` recorded last,
// so that a desk whose docks and headsets come and go keeps a small record.
void dropAbsentOutputs(LevelRecord& record, const std::vector<std::string>& present, std::size_t keep);

// An output was put back: it leaves the record, unless a ringer has joined
// it since (it rings again, and keeps its "before"). True when it left.
bool putBackDone(LevelRecord& record, std::string_view sink);

struct LevelPutBack {
    LevelRestore level; // core::levelToRestore(): the user's change wins, property by property
    // The channel volumes to set with level.volume: exactly the user's
    // when the channels are as the alarm set them, otherwise the balance
    // found now at the user's volume. Empty when the volume stays, or when
    // no channels were recorded (the volume alone then).
    std::vector<std::uint32_t> channels;

    bool operator==(const LevelPutBack&) const = default;
};

// What to set to put a recorded output back, from its level now.
LevelPutBack levelPutBack(const RecordedOutput& output, const SinkLevel& now);

} // namespace mezamerun::core

#pragma once

#include "core/audible_output.h"
#include "core/level_record.h"
#include "core/trouble_channel.h"
#include "level_record_file.h"
#include "pulse_session.h"
#include "record_thread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mezamerun::sound {

// Makes every output of the sound server heard while the alarm rings:
// unmuted and at least at half volume (core/audible_output.h has the rule),
// checked again about once a second, so that an output that appears, comes
// back after a restart of the server or is turned down again is raised too.
// When the alarm ends, the user's mute and volume go back, property by
// property, unless the user changed them meanwhile.
//
// The user's levels are written down before the first raise, in a record
// that outlives the program (level_record_file.h), shared by every running
// copy: a crash while ringing is put right at the next start, and two copies
// ringing at once put back the user's level, not each other's raise. A
// put-back that fails, for want of the server or of the record, is tried
// again about once a second until it is done.
//
// Over the program's one session with the server, whose thread does the
// work; the record's file work has a thread of its own, so that neither
// the caller nor the session's thread waits on a file.
class PulseLevels : public core::AudibleOutput, private PulseSession::User {
public:
    // How long the end of the program waits for the levels to go back; what
    // is not back by then is put back at the next start. A server that
    // answers puts them back in a few milliseconds; the wait is one of the
    // layers' waits the program's end runs side by side, within a second.
    static constexpr std::chrono::milliseconds kFinalPutBack{300};
    // How long an output may stay unheard while the alarm rings before the
    // user is told.
    static constexpr std::chrono::seconds kUnheardAfter{3};
    // How many outputs the server does not have the record keeps for their
    // put-back (a dock or a headset unplugged): enough for any desk, and a
    // record of a few KiB at most.
    static constexpr std::size_t kAbsentOutputsKept = 16;

    // `record` empty: the levels are kept in memory only (no runtime
    // directory). A record left by a copy that ended while ringing is put
    // back at once.
    PulseLevels(std::shared_ptr<PulseSession> session, core::TroubleChannel& troubles,
                std::optional<LevelRecordFile> recordFile);
    ~PulseLevels() override;
    PulseLevels(const PulseLevels&) = delete;
    PulseLevels& operator=(const PulseLevels&) = delete;

    // Never waits: the work is handed to the session's thread.
    void setMustBeHeard(bool mustBeHeard) override;

    // Whether put-backs still wait (for tests and the end of the program).
    bool puttingBack() const;

private:
    enum class Purpose { Raise, PutBack };
    // An output as read, with the level the alarm rings it at.
    struct Candidate {
        std::string sink;
        core::SinkLevel now;
        core::SinkLevel ringing;
    };
    struct RaisePlan {
        std::vector<Candidate> toRaise;
        std::vector<core::RecordedOutput> held; // as the record has them after the change
    };

    void ring(bool mustBeHeard);
    void raiseEvery();
    static RaisePlan planRaise(core::LevelRecord& record, const core::RingerId& ringer,
                               const std::vector<Candidate>& candidates);
    void keepInMemory(const std::vector<core::RecordedOutput>& held);
    void putBackPass();
    void putBack(const std::vector<core::RecordedOutput>& waiting);
    void finishPass(const std::vector<std::string>& back);
    void setLevel(const std::string& sink, const core::SinkLevel& from, const core::SinkLevel& to,
                  Purpose purpose, std::function<void(bool)> done);
    void followUnheard(const std::string& unheard);
    void updateReading();
    std::vector<std::string> presentSinks() const;
    void onRecord(LevelRecordFile::Change change, std::function<void(bool onFile)> then);

    void lost() override;
    void sinksRead() override;

    const std::shared_ptr<PulseSession> session_;
    core::TroubleChannel& troubles_;
    const std::optional<LevelRecordFile> recordFile_;
    const core::RingerId ringer_;
    RecordThread recordThread_;

    // Used by the caller's thread only.
    bool mustBeHeard_ = false;

    // Read from any thread: work handed to the session's thread that may
    // start a put-back, asked and taken up, and whether a put-back waits.
    std::atomic<unsigned> putBacksAsked_ = 0;
    std::atomic<unsigned> putBacksTaken_ = 0;
    std::atomic<bool> putBackWaits_ = false;

    // From here on, only on the session's thread (or before it runs).
    // Every output this copy raised and has not put back yet, beside the
    // record: its put-back does not depend on the record being writable.
    core::LevelRecord memory_;
    bool wanted_ = false;
    bool raiseUnderWay_ = false; // its record work
    bool raisedOnce_ = false;    // in this ring
    std::vector<std::string> looked_; // the outputs looked up in the record in this ring
    bool passUnderWay_ = false;
    bool namedOnFile_ = false; // the record on file names this copy as a ringer
    std::optional<std::chrono::steady_clock::time_point> unheardSince_;
};

} // namespace mezamerun::sound

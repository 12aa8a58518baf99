#pragma once

#include "core/audible_output.h"
#include "core/level_record.h"
#include "core/trouble_channel.h"
#include "level_record_file.h"
#include "pulse_session.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
// put-back that fails is tried again about once a second until it is done.
//
// Over the program's one session with the server; setMustBeHeard() never
// waits on the server.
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

    // `record` empty: the levels are kept in memory only (no runtime
    // directory). A record left by a copy that ended while ringing is put
    // back at once.
    PulseLevels(std::shared_ptr<PulseSession> session, core::TroubleChannel& troubles,
                std::optional<LevelRecordFile> recordFile);
    ~PulseLevels() override;
    PulseLevels(const PulseLevels&) = delete;
    PulseLevels& operator=(const PulseLevels&) = delete;

    void setMustBeHeard(bool mustBeHeard) override;

    // Whether put-backs still wait (for tests and the end of the program).
    bool puttingBack() const;

private:
    enum class Purpose { Raise, PutBack };

    void raiseEvery();
    void putBackWaiting();
    void setLevel(const std::string& sink, const core::SinkLevel& from, const core::SinkLevel& to,
                  Purpose purpose, std::function<void(bool)> done);
    void followUnheard(const std::string& unheard);
    void updateReading();
    void changeRecord(const std::function<void(core::LevelRecord&)>& change);

    void lost() override;
    void sinksRead() override;

    const std::shared_ptr<PulseSession> session_;
    core::TroubleChannel& troubles_;
    const std::optional<LevelRecordFile> recordFile_;
    const core::RingerId ringer_;

    // Used by the caller's thread only.
    bool mustBeHeard_ = false;

    // From here on, only with the session's lock held (or before it runs).
    core::LevelRecord memory_; // the record, where there is no file
    bool wanted_ = false;
    bool putBackWaits_ = false;
    int putBacksUnderWay_ = 0;
    std::optional<std::chrono::steady_clock::time_point> unheardSince_;
};

} // namespace mezamerun::sound

#include "pulse_levels.h"

#include "level_record_file.h"
#include "pulse_calls.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

namespace mezamerun::sound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSource = "output level";

core::SinkLevel levelOf(const PulseSession::Sink& sink)
{
    return {sink.level, sink.channels};
}

pa_cvolume volumeOf(const std::vector<std::uint32_t>& channels)
{
    pa_cvolume volume{};
    volume.channels = static_cast<std::uint8_t>(std::min<std::size_t>(channels.size(), PA_CHANNELS_MAX));
    std::copy_n(channels.begin(), volume.channels, volume.values);
    return volume;
}

// The level the alarm rings at, with the user's balance between the
// channels kept.
core::SinkLevel ringingLevel(const core::SinkLevel& user)
{
    core::SinkLevel ringing{core::ringingLevel(user.level), user.channels};
    if (ringing.level.volume != user.level.volume && !user.channels.empty()) {
        pa_cvolume volume = volumeOf(user.channels);
        pulse().cvolume_scale(&volume, ringing.level.volume);
        ringing.channels.assign(volume.values, volume.values + volume.channels);
    }
    return ringing;
}

bool heard(const core::SinkLevel& level)
{
    return !core::mustRaise(level.level);
}

} // namespace

PulseLevels::PulseLevels(std::shared_ptr<PulseSession> session, core::TroubleChannel& troubles,
                         std::optional<LevelRecordFile> recordFile)
    : session_(std::move(session)), troubles_(troubles), recordFile_(std::move(recordFile)),
      ringer_(thisRinger())
{
    session_->join(this, PulseSession::Place::Ahead);
    // A copy that ended while its alarm rang left the user's levels raised,
    // and its record behind. Most starts find none: a look at the file's
    // name is all they cost.
    std::error_code noFile;
    if (!recordFile_ || !std::filesystem::exists(recordFile_->file(), noFile))
        return;
    bool leftRaised = false;
    changeRecord([&](core::LevelRecord& record) {
        leftRaised = !core::leaveDeadRingers(record, &ringerAlive).empty();
    });
    if (!leftRaised)
        return;
    if (const auto whyNot = session_->start()) {
        troubles_.problem(kSource, "library", "the levels left raised by an earlier run cannot be put back: " + *whyNot);
        return;
    }
    SessionLock lock(*session_);
    putBackWaits_ = true;
    updateReading();
}

// The end of the program while the alarm rings: the levels go back within
// a short wait; what is not back by then stays recorded for the next start.
PulseLevels::~PulseLevels()
{
    if (session_->mainloop()) {
        setMustBeHeard(false);
        const Clock::time_point giveUp = Clock::now() + kFinalPutBack;
        while (puttingBack() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SessionLock lock(*session_);
        session_->setReadingOutputs(false);
    }
    session_->leave(this);
}

void PulseLevels::setMustBeHeard(bool mustBeHeard)
{
    if (mustBeHeard == mustBeHeard_)
        return;
    mustBeHeard_ = mustBeHeard;
    if (mustBeHeard) {
        if (const auto whyNot = session_->start()) {
            troubles_.problem(kSource, "library", "the outputs cannot be raised for the alarm: " + *whyNot);
            return;
        }
    } else if (!session_->mainloop()) {
        return;
    }
    SessionLock lock(*session_);
    wanted_ = mustBeHeard;
    session_->setEveryOutput(mustBeHeard);
    unheardSince_.reset();
    if (!mustBeHeard) {
        troubles_.end(core::Trouble::Unheard);
        // Only what no other copy holds, and what an earlier put-back left.
        bool anyToPutBack = false;
        changeRecord([&](core::LevelRecord& record) {
            core::endRing(record, ringer_);
            anyToPutBack = anyToPutBack || !core::outputsToPutBack(record).empty();
        });
        putBackWaits_ = anyToPutBack;
    }
    // Read afresh now: the raise goes out before the first beep, the
    // put-back from the level the outputs have now.
    updateReading();
    session_->readOutputs();
}

bool PulseLevels::puttingBack() const
{
    if (!session_->mainloop())
        return false;
    SessionLock lock(*session_);
    return putBackWaits_;
}

// Said once per kind until the outputs are read again.
void PulseLevels::lost()
{
    if (!wanted_ && !putBackWaits_)
        return;
    const std::string what = wanted_ ? "the outputs cannot be raised for the alarm: "
                                     : "the outputs' levels cannot be put back after the alarm: ";
    troubles_.problem(kSource, session_->stalled() ? "no-answer" : "no-server", what + session_->lastFailure());
}

void PulseLevels::sinksRead()
{
    troubles_.working(kSource);
    if (wanted_)
        raiseEvery();
    if (putBackWaits_ && putBacksUnderWay_ == 0)
        putBackWaiting();
}

// Every output that is muted or below half volume is raised, the user's
// level written down first; one that another copy raised is held too, so
// that neither copy puts it back while the other rings.
void PulseLevels::raiseEvery()
{
    std::vector<std::pair<const PulseSession::Sink*, core::SinkLevel>> toRaise;
    changeRecord([&](core::LevelRecord& record) {
        toRaise.clear(); // made once per record kept
        for (const PulseSession::Sink& sink : session_->sinks()) {
            const core::SinkLevel now = levelOf(sink);
            const core::SinkLevel ringing = ringingLevel(now);
            const core::RaiseAnswer answer = core::holdForRing(record, ringer_, sink.name, now, ringing);
            if (answer.held && !heard(now)) {
                core::noteLevelSet(record, sink.name, ringing);
                toRaise.emplace_back(&sink, ringing);
            }
        }
    });
    std::string unheard;
    for (const PulseSession::Sink& sink : session_->sinks()) {
        if (!heard(levelOf(sink)))
            unheard += (unheard.empty() ? "" : ", ") + sink.name;
    }
    for (const auto& [sink, ringing] : toRaise)
        setLevel(sink->name, levelOf(*sink), ringing, Purpose::Raise, [](bool) {});
    followUnheard(unheard);
}

// Tells the user once an output has stayed unheard for a few seconds of
// ringing, and takes it back once every output is heard.
void PulseLevels::followUnheard(const std::string& unheard)
{
    if (unheard.empty()) {
        unheardSince_.reset();
        troubles_.end(core::Trouble::Unheard);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!unheardSince_)
        unheardSince_ = now;
    else if (now - *unheardSince_ >= kUnheardAfter)
        troubles_.begin(core::Trouble::Unheard, "muted or below half volume, and not raised: " + unheard);
}

// Puts back every output no ringer holds any more, from the level it has
// now: the user's change wins. An output the server does not have now
// stays recorded, to be put back when it returns or at the next start.
void PulseLevels::putBackWaiting()
{
    std::vector<core::RecordedOutput> waiting;
    changeRecord([&waiting](core::LevelRecord& record) {
        for (core::RecordedOutput& output : core::outputsToPutBack(record)) {
            const auto same = [&output](const core::RecordedOutput& o) { return o.sink == output.sink; };
            if (std::none_of(waiting.begin(), waiting.end(), same))
                waiting.push_back(std::move(output));
        }
    });
    bool waitsForServer = false;
    for (const core::RecordedOutput& output : waiting) {
        const auto& sinks = session_->sinks();
        const auto sink = std::find_if(sinks.begin(), sinks.end(),
                                       [&](const PulseSession::Sink& s) { return s.name == output.sink; });
        if (sink == sinks.end())
            continue;
        const core::SinkLevel now = levelOf(*sink);
        const core::LevelPutBack putBack = core::levelPutBack(output, now);
        core::SinkLevel to = now;
        if (putBack.level.muted)
            to.level.muted = *putBack.level.muted;
        if (putBack.level.volume) {
            to.level.volume = *putBack.level.volume;
            to.channels = putBack.channels;
        }
        waitsForServer = true;
        const std::string name = output.sink;
        setLevel(name, now, to, Purpose::PutBack, [this, name](bool done) {
            if (!done)
                return;
            bool allBack = false;
            changeRecord([&](core::LevelRecord& kept) {
                core::putBackDone(kept, name);
                allBack = core::outputsToPutBack(kept).empty();
            });
            // The last one back: the wait ends now, not at the next read.
            if (allBack && putBacksUnderWay_ == 0) {
                putBackWaits_ = false;
                updateReading();
            }
        });
    }
    if (!waitsForServer) {
        putBackWaits_ = false;
        updateReading();
    }
}

// Sends the mute and the volume that differ; `done` hears whether every
// change was made.
void PulseLevels::setLevel(const std::string& sink, const core::SinkLevel& from, const core::SinkLevel& to,
                           Purpose purpose, std::function<void(bool)> done)
{
    const bool putBack = purpose == Purpose::PutBack;
    struct Changes {
        int unanswered = 0;
        bool failed = false;
        std::function<void(bool)> done;
    };
    auto changes = std::make_shared<Changes>(Changes{0, false, std::move(done)});
    const auto answered = [this, changes, sink, putBack](bool success) {
        if (!success) {
            changes->failed = true;
            troubles_.problem(kSource, putBack ? "put-back" : "raise",
                              "the output " + sink + " refused the level " +
                                  (putBack ? "the user had before the alarm" : "the alarm rings at") + " (" +
                                  session_->lastError() + ")");
        }
        if (--changes->unanswered > 0)
            return;
        if (putBack)
            --putBacksUnderWay_;
        changes->done(!changes->failed);
    };
    if (to.level.muted != from.level.muted) {
        const int mute = to.level.muted ? 1 : 0;
        if (session_->send(this,
                           [&](pa_context* context, PulseSession::SuccessCallback answer, void* pending) {
                               return pulse().context_set_sink_mute_by_name(context, sink.c_str(), mute, answer,
                                                                            pending);
                           },
                           answered))
            ++changes->unanswered;
    }
    if (to.level.volume != from.level.volume && !to.channels.empty()) {
        const pa_cvolume volume = volumeOf(to.channels);
        if (session_->send(this,
                           [&](pa_context* context, PulseSession::SuccessCallback answer, void* pending) {
                               return pulse().context_set_sink_volume_by_name(context, sink.c_str(), &volume, answer,
                                                                              pending);
                           },
                           answered))
            ++changes->unanswered;
    }
    if (changes->unanswered == 0) {
        changes->done(to.level == from.level);
        return;
    }
    if (putBack)
        ++putBacksUnderWay_;
}

// The outputs are read about once a second while the alarm rings and while
// a put-back waits; otherwise nothing of this runs.
void PulseLevels::updateReading()
{
    session_->setReadingOutputs(wanted_ || putBackWaits_);
}

// The record on file where there is one. Where there is none, or it cannot
// be read or written, the change is made to a record in memory, which this
// run then also keeps up: it still puts back what it raised, though a crash
// would lose it. The alarm is raised all the same: being heard comes first.
void PulseLevels::changeRecord(const std::function<void(core::LevelRecord&)>& change)
{
    bool onFile = false;
    if (recordFile_) {
        const std::optional<std::string> whyNot = recordFile_->update(change);
        onFile = !whyNot;
        if (whyNot)
            troubles_.problem(kSource, "record", "the user's output levels cannot be written down: " + *whyNot);
    }
    if (!onFile || !memory_.empty())
        change(memory_);
}

} // namespace mezamerun::sound

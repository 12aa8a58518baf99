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

// What can go wrong with the outputs' levels, each said once until it works again.
constexpr std::string_view kSource = "output level";
constexpr core::ProblemKind kNoLibrary{kSource, "library"};
constexpr core::ProblemKind kNoServer{kSource, "no-server"};
constexpr core::ProblemKind kNoAnswer{kSource, "no-answer"};
constexpr core::ProblemKind kNoRecord{kSource, "record"};
constexpr core::ProblemKind kRaiseRefused{kSource, "raise"};
constexpr core::ProblemKind kPutBackRefused{kSource, "put-back"};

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
    // name is all they cost; the record itself is read on its own thread.
    std::error_code noFile;
    if (!recordFile_ || !std::filesystem::exists(recordFile_->file(), noFile))
        return;
    if (const auto whyNot = session_->start()) {
        troubles_.problem(kNoLibrary, "the levels left raised by an earlier run cannot be put back: " + *whyNot);
        return;
    }
    ++putBacksAsked_;
    auto leftRaised = std::make_shared<bool>(false);
    onRecord(
        [leftRaised](core::LevelRecord& record) {
            *leftRaised = !core::leaveDeadRingers(record, &ringerAlive).empty();
        },
        [this, leftRaised](bool onFile) {
            if (onFile && *leftRaised) {
                putBackWaits_ = true;
                updateReading();
            }
            ++putBacksTaken_;
        });
}

// The end of the program while the alarm rings: the levels go back within
// a short wait; what is not back by then is put back at the next start.
PulseLevels::~PulseLevels()
{
    if (session_->mainloop()) {
        setMustBeHeard(false);
        const Clock::time_point giveUp = Clock::now() + kFinalPutBack;
        while (puttingBack() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recordThread_.stop();
        SessionLock lock(*session_);
        session_->setReadingOutputs(false);
        session_->setRaising(false);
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
            troubles_.problem(kNoLibrary, "the outputs cannot be raised for the alarm: " + *whyNot);
            return;
        }
    } else if (!session_->mainloop()) {
        return;
    } else {
        ++putBacksAsked_;
    }
    session_->post(this, [this, mustBeHeard] { ring(mustBeHeard); });
}

bool PulseLevels::puttingBack() const
{
    return putBacksTaken_ != putBacksAsked_ || putBackWaits_;
}

void PulseLevels::ring(bool mustBeHeard)
{
    wanted_ = mustBeHeard;
    session_->setEveryOutput(mustBeHeard);
    unheardSince_.reset();
    if (mustBeHeard) {
        raisedOnce_ = false;
        looked_.clear();
    } else {
        troubles_.end(core::Trouble::Unheard);
        session_->setRaising(false);
        // What this copy raised, and what a raise under way records. The
        // record hears at once that this copy holds nothing now, so that the
        // next start puts back what a hung server keeps from this run.
        if (!memory_.empty() || raiseUnderWay_) {
            putBackWaits_ = true;
            onRecord([ringer = ringer_](core::LevelRecord& record) { core::endRing(record, ringer); },
                     [](bool) {});
        }
        ++putBacksTaken_;
    }
    // Read afresh now: the raise goes out before the first beep, the
    // put-back from the level the outputs have now.
    updateReading();
    session_->readOutputs();
}

// Said once per kind until that kind works again.
void PulseLevels::lost()
{
    if (!wanted_ && !putBackWaits_)
        return;
    const std::string what = wanted_ ? "the outputs cannot be raised for the alarm: "
                                     : "the outputs' levels cannot be put back after the alarm: ";
    troubles_.problem(session_->stalled() ? kNoAnswer : kNoServer, what + session_->lastFailure());
}

void PulseLevels::sinksRead()
{
    troubles_.working(kNoServer);
    troubles_.working(kNoAnswer);
    if (wanted_)
        raiseEvery();
    if (putBackWaits_)
        putBackPass();
}

// Every output that is muted or below half volume is raised, the user's
// level written down first; one that another copy raised is held too, so
// that neither copy puts it back while the other rings. The record is
// looked at when an output needs a raise or is new to this ring.
void PulseLevels::raiseEvery()
{
    std::vector<Candidate> candidates;
    std::string unheard;
    bool anyNew = false;
    for (const PulseSession::Sink& sink : session_->sinks()) {
        const core::SinkLevel now = levelOf(sink);
        candidates.push_back({sink.name, now, ringingLevel(now)});
        if (!heard(now))
            unheard += (unheard.empty() ? "" : ", ") + sink.name;
        if (std::find(looked_.begin(), looked_.end(), sink.name) == looked_.end())
            anyNew = true;
    }
    followUnheard(unheard);
    if (raiseUnderWay_ || (unheard.empty() && !anyNew))
        return;
    raiseUnderWay_ = true;
    // The first beep waits for the first raise.
    if (!raisedOnce_ && !unheard.empty())
        session_->setRaising(true);
    auto plan = std::make_shared<RaisePlan>();
    onRecord(
        [plan, candidates, ringer = ringer_](core::LevelRecord& record) {
            *plan = planRaise(record, ringer, candidates);
        },
        [this, plan, candidates](bool onFile) {
            raiseUnderWay_ = false;
            if (onFile) {
                keepInMemory(plan->held);
                namedOnFile_ = namedOnFile_ || !plan->held.empty();
            }
            else
                *plan = planRaise(memory_, ringer_, candidates);
            for (const Candidate& candidate : candidates) {
                if (std::find(looked_.begin(), looked_.end(), candidate.sink) == looked_.end())
                    looked_.push_back(candidate.sink);
            }
            if (!wanted_)
                return; // ended meanwhile: what was recorded is put back
            for (const Candidate& raise : plan->toRaise)
                setLevel(raise.sink, raise.now, raise.ringing, Purpose::Raise, [](bool) {});
            raisedOnce_ = true;
            // Behind the raise, the first beep goes; were the outputs lost
            // meanwhile, it goes once they are read again.
            session_->setRaising(false);
            if (!session_->sinksKnown())
                session_->readOutputs();
        });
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

PulseLevels::RaisePlan PulseLevels::planRaise(core::LevelRecord& record, const core::RingerId& ringer,
                                              const std::vector<Candidate>& candidates)
{
    RaisePlan plan;
    for (const Candidate& candidate : candidates) {
        const core::RaiseAnswer answer = core::holdForRing(record, ringer, candidate.sink, candidate.now,
                                                           candidate.ringing);
        if (!answer.held)
            continue;
        if (!heard(candidate.now)) {
            core::noteLevelSet(record, candidate.sink, candidate.ringing);
            plan.toRaise.push_back(candidate);
        }
        plan.held.push_back(*record.find(candidate.sink));
    }
    return plan;
}

// This copy's view of what it holds: the record's, with itself the only
// ringer it knows of.
void PulseLevels::keepInMemory(const std::vector<core::RecordedOutput>& held)
{
    for (core::RecordedOutput output : held) {
        output.ringers = {ringer_};
        if (core::RecordedOutput* kept = memory_.find(output.sink))
            *kept = std::move(output);
        else
            memory_.outputs.push_back(std::move(output));
    }
}

// Puts back every output no ringer holds any more, from the level it has
// now: the user's change wins. One pass at a time; the next read starts
// another while something is left. Where the record cannot be updated, this
// copy puts back what it raised, from memory, and updates the record at a
// later pass.
void PulseLevels::putBackPass()
{
    if (passUnderWay_)
        return;
    passUnderWay_ = true;
    struct Found {
        std::vector<core::RecordedOutput> waiting;
        std::vector<std::string> recorded;
    };
    auto found = std::make_shared<Found>();
    onRecord(
        [found, ringer = ringer_, present = presentSinks()](core::LevelRecord& record) {
            core::endRing(record, ringer);
            core::dropAbsentOutputs(record, present, kAbsentOutputsKept);
            found->waiting = core::outputsToPutBack(record);
            found->recorded.clear();
            for (const core::RecordedOutput& output : record.outputs)
                found->recorded.push_back(output.sink);
        },
        [this, found](bool onFile) {
            core::endRing(memory_, ringer_);
            std::vector<core::RecordedOutput> waiting = onFile ? found->waiting : std::vector<core::RecordedOutput>{};
            // What the record lacks (written in memory alone) is this copy's own.
            for (core::RecordedOutput& output : core::outputsToPutBack(memory_)) {
                const auto& recorded = found->recorded;
                if (!onFile || std::find(recorded.begin(), recorded.end(), output.sink) == recorded.end())
                    waiting.push_back(std::move(output));
            }
            putBack(waiting);
        });
}

void PulseLevels::putBack(const std::vector<core::RecordedOutput>& waiting)
{
    auto back = std::make_shared<std::vector<std::string>>();
    auto pass = std::make_shared<RequestBatch>([this, back](bool) { finishPass(*back); });
    const auto& sinks = session_->sinks();
    for (const core::RecordedOutput& output : waiting) {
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
        pass->sent();
        setLevel(output.sink, now, to, Purpose::PutBack, [pass, back, name = output.sink](bool done) {
            if (done)
                back->push_back(name);
            pass->finished(done);
        });
    }
    pass->seal();
}

// The outputs put back leave memory and the record. The wait ends once the
// record says nothing the server has is left to put back.
void PulseLevels::finishPass(const std::vector<std::string>& back)
{
    for (const std::string& sink : back)
        core::putBackDone(memory_, sink);
    auto left = std::make_shared<bool>(false);
    onRecord(
        [left, back, ringer = ringer_, present = presentSinks()](core::LevelRecord& record) {
            core::endRing(record, ringer);
            for (const std::string& sink : back)
                core::putBackDone(record, sink);
            *left = false;
            for (const core::RecordedOutput& output : core::outputsToPutBack(record))
                *left = *left || std::find(present.begin(), present.end(), output.sink) != present.end();
        },
        [this, left](bool onFile) {
            passUnderWay_ = false;
            const std::vector<std::string> present = presentSinks();
            bool memoryLeft = false;
            for (const core::RecordedOutput& output : core::outputsToPutBack(memory_))
                memoryLeft = memoryLeft || std::find(present.begin(), present.end(), output.sink) != present.end();
            // A record this copy never made it into (damaged, unwritable)
            // has nothing of it to take out.
            namedOnFile_ = namedOnFile_ && !onFile;
            const bool recordDone = !namedOnFile_;
            if (recordDone && !*left && !memoryLeft) {
                putBackWaits_ = false;
                updateReading();
            }
        });
}

std::vector<std::string> PulseLevels::presentSinks() const
{
    std::vector<std::string> present;
    for (const PulseSession::Sink& sink : session_->sinks())
        present.push_back(sink.name);
    return present;
}

// Sends the mute and the volume that differ; `done` hears whether every
// change was made. It always comes: a request lost with its connection
// counts as failed, and the next pass sends it again.
void PulseLevels::setLevel(const std::string& sink, const core::SinkLevel& from, const core::SinkLevel& to,
                           Purpose purpose, std::function<void(bool)> done)
{
    const bool putBack = purpose == Purpose::PutBack;
    const core::ProblemKind kind = putBack ? kPutBackRefused : kRaiseRefused;
    auto changes = std::make_shared<RequestBatch>([this, kind, done = std::move(done)](bool allDone) {
        if (allDone)
            troubles_.working(kind);
        done(allDone);
    });
    const auto answered = [this, changes, sink, putBack, kind](PulseSession::Answer answer) {
        if (answer == PulseSession::Answer::Refused)
            troubles_.problem(kind,
                              "the output " + sink + " refused the level " +
                                  (putBack ? "the user had before the alarm" : "the alarm rings at") + " (" +
                                  session_->lastError() + ")");
        changes->finished(answer == PulseSession::Answer::Succeeded);
    };
    const auto sent = [&](const PulseSession::Request<PulseSession::SuccessCallback>& request) {
        changes->sent();
        if (!session_->send(this, request, answered))
            changes->finished(false);
    };
    if (to.level.muted != from.level.muted) {
        const int mute = to.level.muted ? 1 : 0;
        sent([&](pa_context* context, PulseSession::SuccessCallback answer, void* pending) {
            return pulse().context_set_sink_mute_by_name(context, sink.c_str(), mute, answer, pending);
        });
    }
    if (to.level.volume != from.level.volume && !to.channels.empty()) {
        const pa_cvolume volume = volumeOf(to.channels);
        sent([&](pa_context* context, PulseSession::SuccessCallback answer, void* pending) {
            return pulse().context_set_sink_volume_by_name(context, sink.c_str(), &volume, answer, pending);
        });
    }
    changes->seal();
}

// The outputs are read about once a second while the alarm rings and while
// a put-back waits; otherwise nothing of this runs.
void PulseLevels::updateReading()
{
    session_->setReadingOutputs(wanted_ || putBackWaits_);
}

// Runs `change` on the record on file, on the record's thread, then `then`
// on the session's thread, told whether the change was made on file. Where
// there is no file, or it cannot be read or written, `then` makes the change
// in memory: this run still puts back what it raised, though a crash would
// lose it. The alarm is raised all the same: being heard comes first.
void PulseLevels::onRecord(LevelRecordFile::Change change, std::function<void(bool onFile)> then)
{
    if (!recordFile_) {
        then(false);
        return;
    }
    recordThread_.post([this, change = std::move(change), then = std::move(then)] {
        const std::optional<std::string> whyNot = recordFile_->update(change);
        if (whyNot)
            troubles_.problem(kNoRecord, "the user's output levels cannot be written down: " + *whyNot);
        else
            troubles_.working(kNoRecord);
        session_->post(this, [then, onFile = !whyNot] { then(onFile); });
    });
}

} // namespace mezamerun::sound

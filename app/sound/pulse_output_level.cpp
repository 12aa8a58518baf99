#include "pulse_output_level.h"

#include "output_level_words.h"

#include "core/application_title.h"

#include "pulse_connection.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mezamerun::sound {
namespace {

constexpr const char* kThreadName = "mezamerun-level";
constexpr const char* kNoAnswer = "the sound server did not answer within 1.5 s";

using namespace output_words;

// The loudest channel, as the desktop's volume slider shows a sink.
core::OutputLevel levelOf(const pa_sink_info& sink)
{
    return {sink.mute != 0, pulse().cvolume_max(&sink.volume)};
}

} // namespace

struct PulseOutputLevel::Volumes {
    pa_cvolume before{};
    pa_cvolume set{};
    pa_cvolume now{};
};

PulseOutputLevel::PulseOutputLevel(Report report)
    : report_(std::move(report)), volumes_(std::make_unique<Volumes>())
{
}

PulseOutputLevel::Report PulseOutputLevel::standardErrorReport()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

// Quitting, or a termination request, while the alarm rings: the user's level
// goes back before the connection does, within a bounded wait.
PulseOutputLevel::~PulseOutputLevel()
{
    if (!mainloop_)
        return;
    {
        MainloopLock lock(mainloop_);
        wanted_ = false;
        kick();
        if (!settled()) {
            pa_mainloop_api* api = pulse().threaded_mainloop_get_api(mainloop_);
            timeval until{};
            pulse().timeval_add(pulse().gettimeofday(&until), static_cast<pa_usec_t>(kFinalRestoreMs) * PA_USEC_PER_MSEC);
            finalWaitOver_ = false;
            pa_time_event* giveUp = api->time_new(api, &until, &PulseOutputLevel::onFinalWaitOver, this);
            while (!settled() && !finalWaitOver_)
                pulse().threaded_mainloop_wait(mainloop_);
            api->time_free(giveUp);
        }
        disarmDeadline();
        dropContext();
        pulse().threaded_mainloop_get_api(mainloop_)->defer_free(kick_);
        kick_ = nullptr;
    }
    pulse().threaded_mainloop_stop(mainloop_);
    pulse().threaded_mainloop_free(mainloop_);
}

void PulseOutputLevel::setMustBeHeard(bool mustBeHeard)
{
    if (mustBeHeard == mustBeHeard_) {
        if (!mustBeHeard)
            stopThreadIfSettled();
        return;
    }
    mustBeHeard_ = mustBeHeard;
    if (!mainloop_) {
        // Without a thread since the ring began, the level was never changed.
        if (!mustBeHeard)
            return;
        std::string whyNot;
        if (!loadPulse(&whyNot)) {
            reportOnce(std::string(kCannotRead) + " (the sound server's library cannot be loaded: " + whyNot + ")");
            return;
        }
        if (!startThread()) {
            reportOnce(std::string(kCannotRead) + " (the sound thread could not start)");
            return;
        }
    }
    MainloopLock lock(mainloop_);
    wanted_ = mustBeHeard;
    kick();
}

bool PulseOutputLevel::connected() const
{
    if (!mainloop_)
        return false;
    MainloopLock lock(mainloop_);
    return context_ != nullptr;
}

bool PulseOutputLevel::busy() const
{
    if (!mainloop_)
        return false;
    MainloopLock lock(mainloop_);
    return kickPending_ || step_ != Step::None;
}

bool PulseOutputLevel::startThread()
{
    mainloop_ = pulse().threaded_mainloop_new();
    if (!mainloop_)
        return false;
    // Named before it starts: once started, the name goes to whichever
    // thread asks, and the program's own main thread would be renamed.
    pulse().threaded_mainloop_set_name(mainloop_, kThreadName);
    pa_mainloop_api* api = pulse().threaded_mainloop_get_api(mainloop_);
    kick_ = api->defer_new(api, &PulseOutputLevel::onKick, this);
    if (kick_)
        api->defer_enable(kick_, 0);
    if (!kick_ || pulse().threaded_mainloop_start(mainloop_) < 0) {
        pulse().threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        kick_ = nullptr;
        return false;
    }
    return true;
}

// Once the level is back and the connection closed, the thread goes too,
// so that nothing of this runs between alarms. Its thread only ever waits
// for the mainloop, so stopping it is quick.
void PulseOutputLevel::stopThreadIfSettled()
{
    if (!mainloop_)
        return;
    {
        MainloopLock lock(mainloop_);
        if (wanted_ || !settled() || context_)
            return;
        pulse().threaded_mainloop_get_api(mainloop_)->defer_free(kick_);
        kick_ = nullptr;
        kickPending_ = false;
    }
    pulse().threaded_mainloop_stop(mainloop_);
    pulse().threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}

bool PulseOutputLevel::settled() const
{
    return step_ == Step::None && (stage_ == Stage::Idle || stage_ == Stage::GaveUp);
}

// The work is done on the sound thread, so the caller never so much as opens
// a connection.
void PulseOutputLevel::kick()
{
    kickPending_ = true;
    pulse().threaded_mainloop_get_api(mainloop_)->defer_enable(kick_, 1);
}

void PulseOutputLevel::onKick(pa_mainloop_api* api, pa_defer_event* event, void* self)
{
    api->defer_enable(event, 0);
    auto& level = *static_cast<PulseOutputLevel*>(self);
    level.kickPending_ = false;
    level.advance();
}

void PulseOutputLevel::advance()
{
    if (step_ == Step::None) {
        switch (stage_) {
        case Stage::Idle:
            if (wanted_) {
                stage_ = Stage::Raising;
                begin();
            } else {
                dropContext();
            }
            break;
        case Stage::GaveUp:
            if (!wanted_)
                stage_ = Stage::Idle;
            break;
        case Stage::Raised:
            // A level the alarm did not change needs no connection to put it back.
            if (set_ == before_) {
                dropContext();
                if (!wanted_)
                    stage_ = Stage::Idle;
            } else if (!wanted_) {
                stage_ = Stage::Restoring;
                begin();
            }
            break;
        case Stage::Raising:
        case Stage::Restoring: break;
        }
    }
    // The end of the program may be waiting for the stage to settle.
    pulse().threaded_mainloop_signal(mainloop_, 0);
}

// Reads the sink afresh, over the connection still open or a new one.
void PulseOutputLevel::begin()
{
    if (context_ && pulse().context_get_state(context_) == PA_CONTEXT_READY) {
        step_ = Step::Connect;
        stepDone();
        return;
    }
    dropContext();
    connect();
}

void PulseOutputLevel::connect()
{
    step_ = Step::Connect;
    context_ = pulse().context_new(pulse().threaded_mainloop_get_api(mainloop_), core::kApplicationTitle);
    if (!context_) {
        fail("no memory for a connection");
        return;
    }
    pulse().context_set_state_callback(context_, &PulseOutputLevel::onContextState, this);
    armDeadline();
    // No autospawn: a server started behind the desktop's back would not be
    // the one that plays the alarm. A refusal may already have come through
    // the state callback, which then gave this connection up.
    pa_context* const context = context_;
    if (pulse().context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && context_ == context
        && step_ == Step::Connect)
        fail("no sound server can be reached: " + lastError());
}

void PulseOutputLevel::onContextState(pa_context* context, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    switch (pulse().context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (level.step_ == Step::Connect)
            level.stepDone();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const std::string error = pulse().strerror(pulse().context_errno(context));
        if (level.step_ == Step::Connect)
            level.fail("no sound server can be reached: " + error);
        else if (level.step_ != Step::None)
            level.fail("the sound server went away: " + error);
        else // between the steps: the next one connects again
            level.dropContext();
        break;
    }
    default: break;
    }
}

void PulseOutputLevel::stepDone()
{
    switch (step_) {
    case Step::Connect:
        if (stage_ == Stage::Raising) {
            // The default sink is asked for at each ring: it is the one that plays it.
            step_ = Step::ServerInfo;
            armDeadline();
            send(pulse().context_get_server_info(context_, &PulseOutputLevel::onServerInfo, this), Asked::Info, "");
        } else {
            readSink();
        }
        return;
    case Step::ServerInfo: readSink(); return;
    case Step::SinkInfo: stage_ == Stage::Raising ? raise() : restore(); return;
    case Step::Apply:
    case Step::None: break;
    }
    disarmDeadline();
    step_ = Step::None;
    stage_ = stage_ == Stage::Raising ? Stage::Raised : Stage::Idle;
    advance();
}

void PulseOutputLevel::readSink()
{
    step_ = Step::SinkInfo;
    sinkFound_ = false;
    armDeadline();
    send(pulse().context_get_sink_info_by_name(context_, sinkName_.c_str(), &PulseOutputLevel::onSinkInfo, this),
         Asked::Info, "");
}

void PulseOutputLevel::onServerInfo(pa_context* context, const pa_server_info* info, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    if (level.step_ != Step::ServerInfo || context != level.context_)
        return;
    level.forgetAnswered();
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
        level.fail("the sound server has no output");
        return;
    }
    level.sinkName_ = info->default_sink_name;
    level.stepDone();
}

void PulseOutputLevel::onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    if (level.step_ != Step::SinkInfo || context != level.context_)
        return;
    if (info) {
        level.sinkFound_ = true;
        level.now_ = levelOf(*info);
        level.volumes_->now = info->volume;
    }
    if (eol == 0)
        return;
    level.forgetAnswered();
    if (eol < 0 || !level.sinkFound_)
        level.fail("the output " + level.sinkName_ + " is not there: " + level.lastError());
    else
        level.stepDone();
}

void PulseOutputLevel::raise()
{
    before_ = now_;
    volumes_->before = volumes_->now;
    set_ = core::ringingLevel(before_);
    if (!core::mustRaise(before_)) {
        step_ = Step::Apply;
        stepDone();
        return;
    }
    step_ = Step::Apply;
    armDeadline();
    if (set_.muted != before_.muted) {
        send(pulse().context_set_sink_mute_by_name(context_, sinkName_.c_str(), set_.muted, &PulseOutputLevel::onMuteSet,
                                              this),
             Asked::Mute, kCannotUnmute);
    }
    if (set_.volume != before_.volume) {
        // Scaled as a whole, so the balance between the channels stays.
        volumes_->set = volumes_->before;
        pulse().cvolume_scale(&volumes_->set, set_.volume);
        send(pulse().context_set_sink_volume_by_name(context_, sinkName_.c_str(), &volumes_->set,
                                                &PulseOutputLevel::onVolumeSet, this),
             Asked::Volume, kCannotRaise);
    }
    if (inFlight_.empty())
        stepDone();
}

void PulseOutputLevel::restore()
{
    const core::LevelRestore restore = core::levelToRestore(before_, set_, now_);
    step_ = Step::Apply;
    armDeadline();
    if (restore.muted) {
        send(pulse().context_set_sink_mute_by_name(context_, sinkName_.c_str(), *restore.muted,
                                              &PulseOutputLevel::onMuteSet, this),
             Asked::Mute, *restore.muted ? kCannotMuteAgain : kCannotUnmuteAgain);
    }
    if (restore.volume) {
        // The channels exactly as they were, unless the user moved the
        // balance meanwhile: then that balance at the volume before.
        pa_cvolume volume = volumes_->before;
        if (!pulse().cvolume_equal(&volumes_->now, &volumes_->set)) {
            volume = volumes_->now;
            pulse().cvolume_scale(&volume, *restore.volume);
        }
        send(pulse().context_set_sink_volume_by_name(context_, sinkName_.c_str(), &volume, &PulseOutputLevel::onVolumeSet,
                                                this),
             Asked::Volume, kCannotLowerAgain);
    }
    if (inFlight_.empty())
        stepDone();
}

// A request the library would not even send fails at once; the others wait
// for their answer or the deadline.
void PulseOutputLevel::send(pa_operation* operation, Asked asked, std::string failure)
{
    if (operation) {
        inFlight_.push_back({operation, asked, std::move(failure)});
        return;
    }
    if (step_ == Step::Apply)
        reportOnce(failure + " (" + lastError() + ")");
    else
        fail(lastError());
}

void PulseOutputLevel::onMuteSet(pa_context* context, int success, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    if (context == level.context_)
        level.answered(Asked::Mute, success != 0);
}

void PulseOutputLevel::onVolumeSet(pa_context* context, int success, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    if (context == level.context_)
        level.answered(Asked::Volume, success != 0);
}

void PulseOutputLevel::answered(Asked asked, bool success)
{
    if (step_ != Step::Apply)
        return;
    const auto request =
        std::find_if(inFlight_.begin(), inFlight_.end(), [&](const Request& r) { return r.asked == asked; });
    if (request == inFlight_.end())
        return;
    if (!success)
        reportOnce(request->failure + " (" + lastError() + ")");
    pulse().operation_unref(request->operation);
    inFlight_.erase(request);
    if (inFlight_.empty())
        stepDone();
}

// The step is given up with its connection, so that no late answer can
// still act on it. A raise given up before it changed anything leaves the
// output alone until the alarm ends; one given up while it changed the level
// is put back as usual, by a new connection, from what it asked for.
void PulseOutputLevel::fail(const std::string& reason)
{
    if (step_ == Step::None)
        return;
    if (step_ == Step::Apply) {
        for (const Request& request : inFlight_)
            reportOnce(request.failure + " (" + reason + ")");
    } else {
        reportOnce(std::string(stage_ == Stage::Raising ? kCannotRead : kCannotPutBack) + " (" + reason + ")");
    }
    const bool levelAskedFor = step_ == Step::Apply;
    disarmDeadline();
    dropContext();
    step_ = Step::None;
    if (stage_ == Stage::Raising)
        stage_ = levelAskedFor ? Stage::Raised : Stage::GaveUp;
    else
        stage_ = Stage::Idle;
    advance();
}

void PulseOutputLevel::dropContext()
{
    cancelRequests();
    closeConnection(context_);
}

// The read that has just been answered in full.
void PulseOutputLevel::forgetAnswered()
{
    for (const Request& request : inFlight_)
        pulse().operation_unref(request.operation);
    inFlight_.clear();
}

void PulseOutputLevel::cancelRequests()
{
    for (const Request& request : inFlight_) {
        pulse().operation_cancel(request.operation);
        pulse().operation_unref(request.operation);
    }
    inFlight_.clear();
}

void PulseOutputLevel::armDeadline()
{
    const pa_usec_t when = pulse().rtclock_now() + static_cast<pa_usec_t>(kDeadlineMs) * PA_USEC_PER_MSEC;
    if (deadline_)
        pulse().context_rttime_restart(context_, deadline_, when);
    else
        deadline_ = pulse().context_rttime_new(context_, when, &PulseOutputLevel::onDeadline, this);
}

void PulseOutputLevel::disarmDeadline()
{
    if (!deadline_)
        return;
    pulse().threaded_mainloop_get_api(mainloop_)->time_free(deadline_);
    deadline_ = nullptr;
}

void PulseOutputLevel::onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    if (level.step_ != Step::None)
        level.fail(kNoAnswer);
}

void PulseOutputLevel::onFinalWaitOver(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto& level = *static_cast<PulseOutputLevel*>(self);
    level.finalWaitOver_ = true;
    pulse().threaded_mainloop_signal(level.mainloop_, 0);
}

void PulseOutputLevel::reportOnce(const std::string& line)
{
    const std::lock_guard lock(reportedMutex_);
    if (reported_.insert(line).second)
        report_(line);
}

std::string PulseOutputLevel::lastError() const
{
    return context_ ? pulse().strerror(pulse().context_errno(context_)) : "no connection";
}

} // namespace mezamerun::sound

#include "pulse_session.h"

#include "core/application_title.h"

#include "pulse_calls.h"
#include "pulse_connection.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mezamerun::sound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kThreadName = "mezamerun-sound";
// The desktop entry's name: the mixer finds the program's icon under it.
constexpr const char* kApplicationId = "io.github.mezamerun.Mezamerun";

// Who is making the sound, so that the desktop's mixer shows it under the
// program's name and icon, and that it is an alarm. Not an event: the
// server would give it the saved volume of the desktop's alert sounds,
// which many users turn off.
pa_proplist* newAlarmProperties()
{
    pa_proplist* properties = pulse().proplist_new();
    pulse().proplist_sets(properties, PA_PROP_APPLICATION_NAME, core::kApplicationTitle);
    pulse().proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    pulse().proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    pulse().proplist_sets(properties, PA_PROP_MEDIA_ROLE, "alarm");
    return properties;
}

// The loudest channel, as the desktop's volume slider shows a sink.
PulseSession::Sink sinkOf(const pa_sink_info& info)
{
    PulseSession::Sink sink;
    sink.name = info.name ? info.name : "";
    sink.index = info.index;
    sink.level = {info.mute != 0, pulse().cvolume_max(&info.volume)};
    sink.channels.assign(info.volume.values, info.volume.values + info.volume.channels);
    return sink;
}

void onTimerIo(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* session)
{
    std::uint64_t expirations = 0;
    while (::read(fd, &expirations, sizeof expirations) > 0) {
    }
    sessionTimerFired(*static_cast<PulseSession*>(session));
}

void onPostIo(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* session)
{
    std::uint64_t posts = 0;
    while (::read(fd, &posts, sizeof posts) > 0) {
    }
    sessionPostArrived(*static_cast<PulseSession*>(session));
}

} // namespace

void sessionTimerFired(PulseSession& session)
{
    session.onTimer();
}

void sessionPostArrived(PulseSession& session)
{
    session.runPosted();
}

PulseSession::PulseSession() = default;

PulseSession::~PulseSession()
{
    if (mainloop_) {
        {
            SessionLock lock(*this);
            users_.clear();
            dropConnection("the program ends");
            pa_mainloop_api* api = pulse().threaded_mainloop_get_api(mainloop_);
            api->io_free(timerIo_);
            api->io_free(postIo_);
            timerIo_ = nullptr;
            postIo_ = nullptr;
        }
        // The thread only ever waits in its loop, never on the server: it
        // stops at once.
        pulse().threaded_mainloop_stop(mainloop_);
        pulse().threaded_mainloop_free(mainloop_);
    }
    if (timerFd_ >= 0)
        ::close(timerFd_);
    if (postFd_ >= 0)
        ::close(postFd_);
}

std::optional<std::string> PulseSession::start()
{
    if (mainloop_ || startFailure_)
        return startFailure_;
    std::string whyNot;
    if (!loadPulse(&whyNot))
        return startFailure_ = "the sound server's library cannot be loaded (" + whyNot + ")";
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    postFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timerFd_ < 0 || postFd_ < 0)
        return startFailure_ = std::string("the sound thread has no timer (") + std::strerror(errno) + ")";
    pa_threaded_mainloop* mainloop = pulse().threaded_mainloop_new();
    if (!mainloop)
        return startFailure_ = "the sound thread could not be made";
    // Named before it starts: once started, the name goes to whichever
    // thread asks, and the program's own main thread would be renamed.
    pulse().threaded_mainloop_set_name(mainloop, kThreadName);
    pa_mainloop_api* api = pulse().threaded_mainloop_get_api(mainloop);
    timerIo_ = api->io_new(api, timerFd_, PA_IO_EVENT_INPUT, &onTimerIo, this);
    postIo_ = api->io_new(api, postFd_, PA_IO_EVENT_INPUT, &onPostIo, this);
    if (!timerIo_ || !postIo_ || pulse().threaded_mainloop_start(mainloop) < 0) {
        for (pa_io_event* io : {timerIo_, postIo_}) {
            if (io)
                api->io_free(io);
        }
        timerIo_ = nullptr;
        postIo_ = nullptr;
        pulse().threaded_mainloop_free(mainloop);
        return startFailure_ = "the sound thread could not start";
    }
    mainloop_ = mainloop;
    return std::nullopt;
}

// Before the session runs, nothing else touches the users.
void PulseSession::join(User* user, Place place)
{
    std::optional<SessionLock> lock;
    if (mainloop_)
        lock.emplace(*this);
    users_.insert(place == Place::Ahead ? users_.begin() : users_.end(), user);
}

void PulseSession::post(User* owner, std::function<void()> work)
{
    {
        const std::lock_guard lock(postedMutex_);
        posted_.emplace_back(owner, std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(postFd_, &one, sizeof one);
}

void PulseSession::runPosted()
{
    std::vector<std::pair<User*, std::function<void()>>> works;
    {
        const std::lock_guard lock(postedMutex_);
        works.swap(posted_);
    }
    for (const auto& [owner, work] : works)
        work();
}

void PulseSession::leave(User* user)
{
    {
        const std::lock_guard lock(postedMutex_);
        std::erase_if(posted_, [user](const auto& posted) { return posted.first == user; });
    }
    if (!mainloop_) {
        std::erase(users_, user);
        return;
    }
    SessionLock lock(*this);
    std::erase(users_, user);
    for (const auto& pending : pendings_) {
        if (pending->owner == user)
            *pending = Pending{this, nullptr, {}, {}};
    }
}

// Keeps what the answer goes to for as long as the request may be answered,
// and watches the request; let go at once when nothing could be sent.
template <typename Callback, typename Reply>
bool PulseSession::sendWith(User* owner, const Request<Callback>& request, Callback callback,
                            Reply Pending::*slot, Reply answered)
{
    pa_context* context = ready();
    if (!context)
        return false;
    pendings_.push_back(std::make_unique<Pending>(Pending{this, owner, {}, {}}));
    Pending* pending = pendings_.back().get();
    pending->*slot = std::move(answered);
    pa_operation* operation = request(context, callback, pending);
    if (!operation) {
        std::erase_if(pendings_, [pending](const auto& kept) { return kept.get() == pending; });
        return false;
    }
    watch(operation);
    return true;
}

bool PulseSession::send(User* owner, const Request<SuccessCallback>& request, std::function<void(Answer)> answered)
{
    return sendWith(owner, request, SuccessCallback{&PulseSession::onSuccess}, &Pending::success, std::move(answered));
}

bool PulseSession::send(User* owner, const Request<IndexCallback>& request,
                        std::function<void(std::uint32_t)> answered)
{
    return sendWith(owner, request, IndexCallback{&PulseSession::onIndex}, &Pending::index, std::move(answered));
}

// The pending request an answer is for, let go of by the session; nothing
// when it was let go already.
std::unique_ptr<PulseSession::Pending> PulseSession::claim(Pending* pending)
{
    PulseSession& self = *pending->session;
    const auto found = std::find_if(self.pendings_.begin(), self.pendings_.end(),
                                    [pending](const auto& kept) { return kept.get() == pending; });
    if (found == self.pendings_.end())
        return nullptr;
    std::unique_ptr<Pending> claimed = std::move(*found);
    self.pendings_.erase(found);
    return claimed;
}

void PulseSession::onSuccess(pa_context*, int success, void* pending)
{
    const std::unique_ptr<Pending> answer = claim(static_cast<Pending*>(pending));
    if (answer && answer->owner && answer->success)
        answer->success(success != 0 ? Answer::Succeeded : Answer::Refused);
}

void PulseSession::onIndex(pa_context*, std::uint32_t index, void* pending)
{
    const std::unique_ptr<Pending> answer = claim(static_cast<Pending*>(pending));
    if (answer && answer->owner && answer->index)
        answer->index(index);
}

pa_context* PulseSession::ready()
{
    if (context_ && pulse().context_get_state(context_) == PA_CONTEXT_READY)
        return stalled_ ? nullptr : context_;
    if (!context_)
        connect();
    return nullptr;
}

std::string PulseSession::lastError() const
{
    if (context_)
        return pulse().strerror(pulse().context_errno(context_));
    return lastFailure_.empty() ? "no connection" : lastFailure_;
}

void PulseSession::connect()
{
    pa_proplist* properties = newAlarmProperties();
    context_ = pulse().context_new_with_proplist(pulse().threaded_mainloop_get_api(mainloop_),
                                                 core::kApplicationTitle, properties);
    pulse().proplist_free(properties);
    if (!context_) {
        lastFailure_ = "no memory for a connection";
        return;
    }
    pulse().context_set_state_callback(context_, &PulseSession::onContextState, this);
    connecting_ = expect();
    // No autospawn: a desktop without a sound server gets the next route at
    // once, not a server started behind its back. A refusal may already
    // have come through the state callback, which dropped the connection.
    pa_context* const context = context_;
    if (pulse().context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && context_ == context)
        dropConnection("no sound server can be reached (" + lastError() + ")");
}

void PulseSession::onContextState(pa_context* context, void* session)
{
    auto& self = *static_cast<PulseSession*>(session);
    if (context != self.context_)
        return;
    switch (pulse().context_get_state(context)) {
    case PA_CONTEXT_READY:
        self.arrived(self.connecting_);
        self.stalled_ = false;
        self.sinksKnown_ = false;
        self.tellConnected();
        if (self.readingOutputs_)
            self.readSinks();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const bool wasReady = !self.awaitsId(self.connecting_);
        const std::string reason = pulse().strerror(pulse().context_errno(context));
        self.dropConnection(wasReady ? "the sound server went away (" + reason + ")"
                                     : "no sound server can be reached (" + reason + ")");
        break;
    }
    default: break;
    }
}

// Closes the connection, leaving no callback of it behind; the users forget
// what they sent over it. A callback of this very connection may be
// running: the library holds a reference of its own until it returns.
void PulseSession::dropConnection(const std::string& reason)
{
    if (!context_)
        return;
    lastFailure_ = reason;
    forgetAwaited(true);
    // Cancelled with their operations: no answer can come any more, and
    // their owners hear so, once they know the connection is gone.
    std::vector<std::unique_ptr<Pending>> lost;
    lost.swap(pendings_);
    reading_ = false;
    probing_ = false;
    sinksKnown_ = false;
    closeConnection(context_);
    tellLost();
    for (const auto& pending : lost) {
        if (!pending->owner)
            continue;
        if (pending->success)
            pending->success(Answer::Lost);
        if (pending->index)
            pending->index(kLostIndex);
    }
    scheduleTimer();
}

void PulseSession::forgetAwaited(bool cancel)
{
    for (const Awaited& awaited : awaited_) {
        if (!awaited.operation)
            continue;
        pulse().operation_set_state_callback(awaited.operation, nullptr, nullptr);
        if (cancel)
            pulse().operation_cancel(awaited.operation);
        pulse().operation_unref(awaited.operation);
    }
    awaited_.clear();
}

void PulseSession::watch(pa_operation* operation)
{
    if (!operation)
        return;
    if (pulse().operation_get_state(operation) != PA_OPERATION_RUNNING) {
        pulse().operation_unref(operation);
        return;
    }
    awaited_.push_back({Clock::now() + kAnswerDeadline, operation, 0});
    pulse().operation_set_state_callback(operation, &PulseSession::onOperationState, this);
    scheduleTimer();
}

// Answered (or cancelled by the library): no longer awaited. Without this,
// the timer would wake the thread at each deadline only to find it met.
void PulseSession::onOperationState(pa_operation* operation, void* session)
{
    auto& self = *static_cast<PulseSession*>(session);
    if (pulse().operation_get_state(operation) == PA_OPERATION_RUNNING)
        return;
    const auto found = std::find_if(self.awaited_.begin(), self.awaited_.end(),
                                    [operation](const Awaited& awaited) { return awaited.operation == operation; });
    if (found == self.awaited_.end())
        return;
    pulse().operation_set_state_callback(operation, nullptr, nullptr);
    pulse().operation_unref(operation);
    self.awaited_.erase(found);
    self.scheduleTimer();
}

std::uint64_t PulseSession::expect()
{
    const std::uint64_t id = ++lastId_;
    awaited_.push_back({Clock::now() + kAnswerDeadline, nullptr, id});
    scheduleTimer();
    return id;
}

void PulseSession::arrived(std::uint64_t expected)
{
    if (std::erase_if(awaited_, [expected](const Awaited& a) { return !a.operation && a.id == expected; }) > 0)
        scheduleTimer();
}

bool PulseSession::awaitsId(std::uint64_t expected) const
{
    return std::any_of(awaited_.begin(), awaited_.end(),
                       [expected](const Awaited& a) { return !a.operation && a.id == expected; });
}

// What was awaited past its deadline means a server that does not answer.
// A connection it never finished setting up is given up; a working one is
// kept, with one probe on it, so that its answer says the server is back.
// The requests it owes are not cancelled: a play it answers late is still
// seen, and ended at once by the beeps.
void PulseSession::becomeStalled()
{
    const bool connecting = awaitsId(connecting_);
    forgetAwaited(false);
    reading_ = false;
    stalled_ = true;
    sinksKnown_ = false;
    const std::string reason =
        "the sound server did not answer within " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerDeadline).count()) + " ms";
    if (connecting) {
        dropConnection(reason);
        return;
    }
    lastFailure_ = reason;
    tellLost();
    probe();
}

// The one request sent to a stalled server. Not watched: it may wait as
// long as the server sleeps.
void PulseSession::probe()
{
    if (probing_ || !context_)
        return;
    pa_operation* operation = pulse().context_get_server_info(context_, &PulseSession::onProbeAnswered, this);
    if (operation) {
        probing_ = true;
        pulse().operation_unref(operation);
    }
}

void PulseSession::onProbeAnswered(pa_context* context, const pa_server_info*, void* session)
{
    auto& self = *static_cast<PulseSession*>(session);
    if (context != self.context_ || !self.probing_)
        return;
    self.probing_ = false;
    self.stalled_ = false;
    if (self.readingOutputs_)
        self.readSinks();
}

std::uint64_t PulseSession::at(std::chrono::steady_clock::time_point when, std::function<void()> due)
{
    const std::uint64_t id = ++lastId_;
    moments_.push_back({when, id, std::move(due)});
    scheduleTimer();
    return id;
}

void PulseSession::cancel(std::uint64_t moment)
{
    if (std::erase_if(moments_, [moment](const Moment& m) { return m.id == moment; }) > 0)
        scheduleTimer();
}

void PulseSession::setReadingOutputs(bool on)
{
    if (on == readingOutputs_)
        return;
    readingOutputs_ = on;
    if (on)
        readSinks();
    scheduleTimer();
}

// Connects first when there is no connection; the read then follows once
// it is ready.
void PulseSession::readSinks()
{
    nextRead_ = Clock::now() + kListEvery;
    scheduleTimer();
    if (reading_)
        return;
    pa_context* context = ready();
    if (!context)
        return;
    pa_operation* operation = pulse().context_get_sink_info_list(context, &PulseSession::onSinkInfo, this);
    if (!operation)
        return;
    reading_ = true;
    reads_.clear();
    watch(operation);
}

void PulseSession::onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* session)
{
    auto& self = *static_cast<PulseSession*>(session);
    if (context != self.context_ || !self.reading_)
        return;
    if (info && eol == 0) {
        self.reads_.push_back(sinkOf(*info));
        return;
    }
    self.reading_ = false;
    if (eol < 0)
        return;
    self.sinks_ = std::move(self.reads_);
    self.reads_.clear();
    self.sinksKnown_ = true;
    self.tellSinksRead();
}

// One timer for the session: the earliest of the deadlines and the next
// read of the outputs.
void PulseSession::scheduleTimer()
{
    if (timerFd_ < 0)
        return;
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point when) {
        if (!next || when < *next)
            next = when;
    };
    for (const Awaited& awaited : awaited_)
        consider(awaited.due);
    for (const Moment& moment : moments_)
        consider(moment.when);
    if (readingOutputs_)
        consider(nextRead_);
    itimerspec when{};
    if (next) {
        // A moment already past fires at once; zero would disarm the timer.
        const auto fromNow = std::max<Clock::duration>(std::chrono::microseconds(1), *next - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(fromNow);
        when.it_value.tv_sec = seconds.count();
        when.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(fromNow - seconds).count();
    }
    ::timerfd_settime(timerFd_, 0, &when, nullptr);
}

void PulseSession::onTimer()
{
    const Clock::time_point now = Clock::now();
    const bool overdue = std::any_of(awaited_.begin(), awaited_.end(),
                                     [now](const Awaited& awaited) { return awaited.due <= now; });
    if (overdue)
        becomeStalled();
    std::vector<Moment> come;
    std::copy_if(moments_.begin(), moments_.end(), std::back_inserter(come),
                 [now](const Moment& moment) { return moment.when <= now; });
    std::erase_if(moments_, [now](const Moment& moment) { return moment.when <= now; });
    for (const Moment& moment : come)
        moment.due();
    if (readingOutputs_ && nextRead_ <= now)
        readSinks();
    scheduleTimer();
}

void PulseSession::tellConnected()
{
    for (User* user : std::vector<User*>(users_))
        user->connected();
}

void PulseSession::tellLost()
{
    for (User* user : std::vector<User*>(users_))
        user->lost();
}

void PulseSession::tellSinksRead()
{
    for (User* user : std::vector<User*>(users_))
        user->sinksRead();
}

void PulseSession::setRaising(bool on)
{
    if (std::exchange(raising_, on) && !on && sinksKnown_)
        tellOutputsRaised();
}

void PulseSession::tellOutputsRaised()
{
    for (User* user : std::vector<User*>(users_))
        user->outputsRaised();
}

SessionLock::SessionLock(const PulseSession& session) : mainloop_(session.mainloop())
{
    pulse().threaded_mainloop_lock(mainloop_);
}

SessionLock::~SessionLock()
{
    pulse().threaded_mainloop_unlock(mainloop_);
}

} // namespace mezamerun::sound

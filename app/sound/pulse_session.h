#pragma once

#include "core/audible_output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_io_event;
struct pa_mainloop_api;
struct pa_operation;
struct pa_server_info;
struct pa_sink_info;
struct pa_threaded_mainloop;

namespace mezamerun::sound {

// The program's one connection to the desktop's sound server, and the one
// thread that runs it. The beeps and the output levels are its users; what
// they send goes over this connection, in order, so that a raise asked for
// before a beep reaches the server before it.
//
// Nothing here waits on the server. Every request a user sends is watched:
// one that goes unanswered for kAnswerDeadline means the server is stalled.
// The users are told at once, and then no more is sent but a single probe,
// whose answer says the server is back: a hung server never gets a pile of
// requests to act on late. A connection that goes away is made again at the
// next use, never by starting a server (no autospawn).
//
// Everything but start() and the lock is called with the mainloop's lock
// held: on the session's thread (in a callback), or behind a SessionLock.
class PulseSession {
public:
    // How long the server may take to answer anything.
    static constexpr std::chrono::milliseconds kAnswerDeadline{1500};
    // How often the outputs are read again while they are watched. A little
    // over a second: while the alarm rings each beep reads them anyway, on
    // its way to them, and the timer then never has to wake the thread.
    static constexpr std::chrono::milliseconds kListEvery{1250};

    // One output of the server, as last read.
    struct Sink {
        std::string name;
        std::uint32_t index = 0;
        core::OutputLevel level;
        std::vector<std::uint32_t> channels;
    };

    // Told on the session's thread, with the lock held. A user must not add
    // or remove users from inside these.
    class User {
    public:
        virtual ~User() = default;
        // The connection is ready: what the last one knew (uploads, sink
        // inputs) is gone with it.
        virtual void connected() {}
        // The connection went away, or the server stopped answering: no
        // answer to what was sent may be counted on.
        virtual void lost() {}
        // The outputs were read afresh (see setReadingOutputs).
        virtual void sinksRead() {}
        // The outputs, known already, are raised for the ring (see setRaising).
        virtual void outputsRaised() {}
    };

    PulseSession();
    // Stops the thread; every user must be gone by then.
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    // Loads libpulse and starts the thread, once; from the caller's thread,
    // without the lock. Empty when running, else why not.
    std::optional<std::string> start();
    pa_threaded_mainloop* mainloop() const { return mainloop_; }

    // Runs `work` on the session's thread soon, with the lock held, unless
    // its owner leaves first. From any thread, without the lock: the caller
    // never waits for the session's thread, nor the thread for the caller,
    // and the thread wakes once for it.
    void post(User* owner, std::function<void()> work);

    // From the owner's thread, with or without the session running. Users
    // are told in the order they joined; one that joins ahead is told
    // before those already there (the levels, whose raise must go out
    // before the beeps it is for).
    enum class Place { Behind, Ahead };
    void join(User* user, Place place = Place::Behind);
    void leave(User* user);

    // The connection, when it is ready and the server answers; otherwise a
    // connection is begun (or left to finish) and the answer is null.
    pa_context* ready();
    // The connection in whatever state, or null when there is none: for
    // ending what a stalled server answers late.
    pa_context* context() const { return context_; }
    bool hasConnection() const { return context_ != nullptr; }
    // The server stopped answering, and has not answered since. Also from
    // any thread without the lock, as a hint.
    bool stalled() const { return stalled_; }
    // In words, why the last connection failed or went away.
    const std::string& lastFailure() const { return lastFailure_; }
    std::string lastError() const;

    // What became of a request that answers with success or failure.
    enum class Answer { Succeeded, Refused, Lost };
    // The index a request lost with its connection is answered with.
    static constexpr std::uint32_t kLostIndex = 0xFFFFFFFFu;

    // The answers libpulse gives to a request, as its callbacks take them.
    using SuccessCallback = void (*)(pa_context*, int success, void* userdata);
    using IndexCallback = void (*)(pa_context*, std::uint32_t index, void* userdata);
    template <typename Callback>
    using Request = std::function<pa_operation*(pa_context*, Callback, void*)>;

    // Sends a request over the ready connection and watches it. `answered`
    // runs once on the session's thread, unless its owner left first: when
    // the server answers, or when the connection goes away with the request
    // (Answer::Lost, or kLostIndex; after the users were told lost()), so
    // that no owner waits for an answer that cannot come. A stalled server
    // keeps its requests: they are answered when it wakes, or lost with the
    // connection. False when nothing could be sent.
    bool send(User* owner, const Request<SuccessCallback>& request, std::function<void(Answer)> answered);
    bool send(User* owner, const Request<IndexCallback>& request, std::function<void(std::uint32_t index)> answered);

    // A request sent: the session watches it until the server answers it.
    // Takes the reference the caller got from libpulse.
    void watch(pa_operation* operation);
    // Something else awaited from the server (an upload): an id to say it
    // arrived with, by arrived().
    std::uint64_t expect();
    void arrived(std::uint64_t expected);

    // Runs `due` on the session's thread at `when`, unless cancelled first:
    // a moment that passes in time costs the thread no wake-up.
    std::uint64_t at(std::chrono::steady_clock::time_point when, std::function<void()> due);
    void cancel(std::uint64_t moment);

    // While on, the outputs are read at once and again each kListEvery,
    // connecting again as needed, and the users are told through sinksRead().
    void setReadingOutputs(bool on);
    bool readingOutputs() const { return readingOutputs_; }
    // Reads the outputs now, once, unless a read is under way.
    void readOutputs() { readSinks(); }
    // The outputs as last read, and whether that read is of this connection
    // and of a server that answers.
    const std::vector<Sink>& sinks() const { return sinks_; }
    bool sinksKnown() const { return sinksKnown_; }
    // While on, the outputs are being raised for the ring, and the beep
    // waits: the raise goes out before it. Turned off with the outputs
    // known, the users hear at once that they are ready.
    void setRaising(bool on);
    // The outputs are known and ready for a beep of the ring.
    bool outputsReady() const { return sinksKnown_ && !raising_; }

    // While on, the alarm rings: the beeps go to every output, not only the
    // default one.
    void setEveryOutput(bool on) { everyOutput_ = on; }
    bool everyOutput() const { return everyOutput_; }

private:
    // What a request's answer goes to. Kept by the session until the
    // answer comes or the connection goes, so that an answer that comes
    // late, after its owner left, finds it still there.
    struct Pending {
        PulseSession* session;
        User* owner;
        std::function<void(Answer)> success;
        std::function<void(std::uint32_t)> index;
    };
    struct Moment {
        std::chrono::steady_clock::time_point when;
        std::uint64_t id;
        std::function<void()> due;
    };
    struct Awaited {
        std::chrono::steady_clock::time_point due;
        pa_operation* operation = nullptr; // or an id from expect()
        std::uint64_t id = 0;
    };

    void connect();
    void dropConnection(const std::string& reason);
    void forgetAwaited(bool cancel);
    template <typename Callback, typename Reply>
    bool sendWith(User* owner, const Request<Callback>& request, Callback callback, Reply Pending::*slot,
                  Reply answered);
    static std::unique_ptr<Pending> claim(Pending* pending);
    bool awaitsId(std::uint64_t expected) const;
    void becomeStalled();
    void probe();
    void readSinks();
    void scheduleTimer();
    void onTimer();
    void runPosted();
    friend void sessionTimerFired(PulseSession& session);
    friend void sessionPostArrived(PulseSession& session);
    void tellConnected();
    void tellLost();
    void tellSinksRead();
    void tellOutputsRaised();

    static void onContextState(pa_context* context, void* session);
    static void onOperationState(pa_operation* operation, void* session);
    static void onProbeAnswered(pa_context* context, const pa_server_info* info, void* session);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* session);
    static void onSuccess(pa_context* context, int success, void* pending);
    static void onIndex(pa_context* context, std::uint32_t index, void* pending);

    pa_threaded_mainloop* mainloop_ = nullptr;
    std::optional<std::string> startFailure_;
    int timerFd_ = -1;
    pa_io_event* timerIo_ = nullptr;
    int postFd_ = -1;
    pa_io_event* postIo_ = nullptr;

    // What other threads post, under a lock of its own.
    std::mutex postedMutex_;
    std::vector<std::pair<User*, std::function<void()>>> posted_;

    // From here on, only with the mainloop's lock held.
    pa_context* context_ = nullptr;
    std::atomic<bool> stalled_ = false;
    bool probing_ = false;
    std::string lastFailure_;
    std::vector<User*> users_;
    std::vector<std::unique_ptr<Pending>> pendings_;
    std::vector<Awaited> awaited_;
    std::vector<Moment> moments_;
    std::uint64_t lastId_ = 0;
    std::uint64_t connecting_ = 0;
    bool readingOutputs_ = false;
    bool everyOutput_ = false;
    std::chrono::steady_clock::time_point nextRead_{};
    bool reading_ = false;
    std::vector<Sink> reads_; // the read under way
    std::vector<Sink> sinks_;
    bool sinksKnown_ = false;
    bool raising_ = false;
};

// Requests sent together for one purpose, whose owner waits for all of
// them: `done` runs once, when the last one has finished (answered, refused
// or lost with its connection), or at seal() when none is left; the session
// finishes every request, so it always runs.
class RequestBatch {
public:
    explicit RequestBatch(std::function<void(bool allSucceeded)> done) : done_(std::move(done)) {}

    void sent() { ++outstanding_; }
    void finished(bool succeeded)
    {
        failed_ = failed_ || !succeeded;
        --outstanding_;
        doneIfLast();
    }
    // No more will be sent.
    void seal()
    {
        sealed_ = true;
        doneIfLast();
    }
    int outstanding() const { return outstanding_; }

private:
    void doneIfLast()
    {
        if (sealed_ && outstanding_ == 0 && done_) {
            const auto done = std::move(done_);
            done_ = nullptr;
            done(!failed_);
        }
    }

    std::function<void(bool)> done_;
    int outstanding_ = 0;
    bool failed_ = false;
    bool sealed_ = false;
};

// Holds the session's lock for a scope.
class SessionLock {
public:
    explicit SessionLock(const PulseSession& session);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

} // namespace mezamerun::sound

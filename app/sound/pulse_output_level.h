#pragma once

#include "core/audible_output.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct pa_context;
struct pa_defer_event;
struct pa_mainloop_api;
struct pa_operation;
struct pa_server_info;
struct pa_sink_info;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace mezamerun::sound {

// Makes the sound server's default sink heard while the alarm rings: unmuted
// and at least at half volume, and puts the user's mute and volume back when
// it ends, unless the user changed them meanwhile (core/audible_output.h has
// the rules). Nothing of it runs between alarms: the thread and the
// connection are made when the alarm triggers, the connection is closed once
// the level is put back (or at once when nothing needed changing), and the
// thread ends at the next call after that.
// setMustBeHeard() never waits on the server; each request gets a deadline
// on the sound thread, past which it is dropped with its connection.
class PulseOutputLevel : public core::AudibleOutput {
public:
    // Takes one line of a report, from the sound thread; must not call back
    // into the PulseOutputLevel that reports it.
    using Report = std::function<void(const std::string& line)>;

    // How long a request may go unanswered.
    static constexpr int kDeadlineMs = 1500;
    // How long the end of the program waits for the level to be put back.
    static constexpr int kFinalRestoreMs = 1000;

    explicit PulseOutputLevel(Report report = standardErrorReport());
    // At the end of the program while the alarm rings: puts the level back,
    // waiting for it at most kFinalRestoreMs.
    ~PulseOutputLevel() override;
    PulseOutputLevel(const PulseOutputLevel&) = delete;
    PulseOutputLevel& operator=(const PulseOutputLevel&) = delete;

    void setMustBeHeard(bool mustBeHeard) override;

    // Whether a connection to the sound server is open: only from the ring
    // until its level is put back.
    bool connected() const;
    // Whether the sound thread runs: from the ring until the first call
    // after its level was put back.
    bool threadRunning() const { return mainloop_ != nullptr; }
    // Whether the last change asked for is still being made: the level read,
    // set or put back.
    bool busy() const;

    static Report standardErrorReport();

private:
    enum class Stage { Idle, Raising, Raised, GaveUp, Restoring };
    enum class Step { None, Connect, ServerInfo, SinkInfo, Apply };
    // What a request sent asks for: the server's or the sink's information, or a change.
    enum class Asked { Info, Mute, Volume };
    struct Request {
        pa_operation* operation;
        Asked asked;
        std::string failure; // the report, should a change fail
    };
    struct Volumes; // the sink's channel volumes: before, as set, now

    bool startThread();
    void stopThreadIfSettled();
    bool settled() const;
    void kick();

    // Drives the stage towards what is wanted, one step at a time.
    void advance();
    void begin();
    void connect();
    void stepDone();
    void readSink();
    void raise();
    void restore();
    void send(pa_operation* operation, Asked asked, std::string failure);
    void answered(Asked asked, bool success);
    void fail(const std::string& reason);
    std::string stepFailure() const;
    void dropContext();
    void armDeadline();
    void disarmDeadline();
    void cancelRequests();
    void forgetAnswered();
    void reportOnce(const std::string& line);
    std::string lastError() const;

    static void onKick(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void onContextState(pa_context* context, void* self);
    static void onDeadline(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    static void onFinalWaitOver(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void onMuteSet(pa_context* context, int success, void* self);
    static void onVolumeSet(pa_context* context, int success, void* self);

    Report report_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;

    // Used by the caller's thread only.
    bool mustBeHeard_ = false;
    pa_threaded_mainloop* mainloop_ = nullptr;

    // From here on, only with the mainloop's lock held.
    pa_defer_event* kick_ = nullptr;
    bool kickPending_ = false;
    bool wanted_ = false;
    Stage stage_ = Stage::Idle;
    Step step_ = Step::None;
    pa_context* context_ = nullptr;
    pa_time_event* deadline_ = nullptr;
    std::vector<Request> inFlight_;
    bool sinkFound_ = false;
    std::string sinkName_;
    core::OutputLevel before_;
    core::OutputLevel set_;
    core::OutputLevel now_;
    std::unique_ptr<Volumes> volumes_;
    bool finalWaitOver_ = false;
};

} // namespace mezamerun::sound

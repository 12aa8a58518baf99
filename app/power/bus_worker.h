#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

namespace mezamerun::power {

// A thread of its own for bus work, so that no bus can hold up the thread
// that asks for it. The work waits for news with Inbox::wait() and returns
// once that says the end has come. The end is bounded: work still running
// after `endWait` (stuck in a system call no deadline reaches, such as a
// connect() to a bus that takes no more connections) is left behind, with
// everything it holds, rather than holding up the end of the program.
class BusWorker {
public:
    class Inbox;
    using Work = std::function<void(Inbox&)>;

    // `name` names the thread (15 bytes at most) where the system lists threads.
    BusWorker(const char* name, Work work, std::chrono::milliseconds endWait);
    ~BusWorker();
    BusWorker(const BusWorker&) = delete;
    BusWorker& operator=(const BusWorker&) = delete;

    // Tells the work that something changed. Returns at once.
    void notify();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds endWait_;
    std::thread thread_;
};

// What the work sees of its worker.
class BusWorker::Inbox {
public:
    using Clock = std::chrono::steady_clock;

    explicit Inbox(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    // Waits until a change is told, one of `readable` has something to read,
    // or `until` has come; false once the end has come.
    bool wait(std::span<const int> readable, std::optional<Clock::time_point> until);
    // Set at the end: a wait on a bus gives up when it sees it.
    const std::atomic<bool>& ending() const;
    // Readable when a change was told or the end has come, until wait() or
    // takeNews() reads it: a wait on a bus watches it, and looks at ending() then.
    int newsFd() const;
    // Marks every change told so far as seen, without waiting: called before
    // the work looks at what changed, so that newsFd() tells only what comes after.
    void takeNews();

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace mezamerun::power

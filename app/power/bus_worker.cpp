#include "bus_worker.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mezamerun::power {

struct BusWorker::Shared {
    Shared() : news(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared()
    {
        if (news >= 0)
            ::close(news);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    void tell() const
    {
        const std::uint64_t one = 1;
        // A full counter already holds news; nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(news, &one, sizeof one);
    }

    const int news; // the owner's changes and the end, for poll()
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false; // guarded by mutex
    std::atomic<bool> ending{false};
};

BusWorker::BusWorker(const char* name, Work work, std::chrono::milliseconds endWait)
    : shared_(std::make_shared<Shared>()), endWait_(endWait)
{
    // The thread owns its share of everything it uses, so it may outlive this object.
    thread_ = std::thread([shared = shared_, work = std::move(work), name]() mutable {
        pthread_setname_np(pthread_self(), name);
        Inbox inbox(shared);
        work(inbox);
        work = nullptr; // what the work held goes before the end is told
        {
            const std::lock_guard lock(shared->mutex);
            shared->finished = true;
        }
        shared->finishedChanged.notify_all();
    });
}

BusWorker::~BusWorker()
{
    shared_->ending.store(true);
    shared_->tell();
    std::unique_lock lock(shared_->mutex);
    const bool finished = shared_->finishedChanged.wait_for(lock, endWait_, [this] { return shared_->finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach(); // left to end on its own, whenever its system call returns
}

void BusWorker::notify() { shared_->tell(); }

bool BusWorker::Inbox::wait(std::span<const int> readable, std::optional<Clock::time_point> until)
{
    std::vector<pollfd> watched{{shared_->news, POLLIN, 0}};
    for (const int fd : readable)
        watched.push_back({fd, POLLIN, 0});
    while (!shared_->ending.load()) {
        int timeout = -1;
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 24 * 3600 * 1000));
        }
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready == 0)
            return true; // the moment asked for has come
        if (ready < 0)
            continue; // a signal; the moment and the end are looked at again
        if (watched[0].revents & POLLIN)
            takeNews();
        break;
    }
    return !shared_->ending.load();
}

const std::atomic<bool>& BusWorker::Inbox::ending() const { return shared_->ending; }

int BusWorker::Inbox::newsFd() const { return shared_->news; }

void BusWorker::Inbox::takeNews()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(shared_->news, &count, sizeof count); // non-blocking
}

} // namespace mezamerun::power

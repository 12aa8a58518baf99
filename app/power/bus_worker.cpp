#include "bus_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace mezamerun::power {

struct BusWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool changed = false;  // guarded by mutex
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
        shared->wake.notify_all();
    });
}

BusWorker::~BusWorker()
{
    std::unique_lock lock(shared_->mutex);
    shared_->ending.store(true);
    shared_->wake.notify_all();
    const bool finished = shared_->wake.wait_for(lock, endWait_, [this] { return shared_->finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach(); // left to end on its own, whenever its system call returns
}

void BusWorker::notify()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->changed = true;
    }
    shared_->wake.notify_all();
}

bool BusWorker::Inbox::waitForChange()
{
    std::unique_lock lock(shared_->mutex);
    shared_->wake.wait(lock, [this] { return shared_->changed || shared_->ending.load(); });
    shared_->changed = false;
    return !shared_->ending.load();
}

const std::atomic<bool>& BusWorker::Inbox::ending() const { return shared_->ending; }

} // namespace mezamerun::power

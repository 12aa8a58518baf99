#include "record_thread.h"

#include <pthread.h>

#include <utility>

namespace mezamerun::sound {

RecordThread::~RecordThread()
{
    stop();
}

void RecordThread::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        works_.push_back(std::move(work));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void RecordThread::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        works_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void RecordThread::run()
{
    pthread_setname_np(pthread_self(), "mezamerun-record");
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !works_.empty(); });
        if (stopping_)
            return;
        const std::function<void()> work = std::move(works_.front());
        works_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace mezamerun::sound

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mezamerun::sound {

// A thread of its own for the level record's file work (a lock another copy
// may hold for a while, reads, writes and syncs), so that neither the
// caller's thread nor the sound thread ever waits on a file. Started at the
// first work; works run one after the other, in the order given.
class RecordThread {
public:
    RecordThread() = default;
    // Drops the works not yet begun and waits for the one under way.
    ~RecordThread();
    RecordThread(const RecordThread&) = delete;
    RecordThread& operator=(const RecordThread&) = delete;

    // From any thread; never waits for the work.
    void post(std::function<void()> work);
    // Drops the works not yet begun and waits for the one under way; later
    // posts are dropped.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> works_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace mezamerun::sound

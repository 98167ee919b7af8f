// A serial queue: one thread of its own that runs work items one at a time, each once it is due, in
// the order they fell due (items due together in the order they were added). Safe to share across
// threads. Non-copyable: it owns its thread, which shutdown() (and the destructor) joins after the
// running item ends; items that have not started are dropped. An item that throws is ignored and the
// queue goes on.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace zephrin {

class SerialQueue {
public:
    using Duration = std::chrono::steady_clock::duration;

    // Starts the thread, named threadName (at most 15 characters are kept).
    explicit SerialQueue(const std::string& threadName);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Adds work, due now; returns at once. Ignored after shutdown().
    void async(std::function<void()> work) ZEPHRIN_EXCLUDES(mutex_);
    // Adds work, due after delay; returns at once. Ignored after shutdown().
    void asyncAfter(Duration delay, std::function<void()> work) ZEPHRIN_EXCLUDES(mutex_);

    // Waits until no item is waiting or running, delayed items included.
    // Requires: not called from an item of this queue.
    void waitUntilIdle() ZEPHRIN_EXCLUDES(mutex_);

    // Drops the items that have not started and joins the thread after the running one. Runs once.
    // Requires: not called from an item of this queue.
    void shutdown() ZEPHRIN_EXCLUDES(mutex_);

private:
    using Clock = std::chrono::steady_clock;
    // Due time, then the order of adding.
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    // The thread: runs each item once it is due until shutdown.
    void run() ZEPHRIN_EXCLUDES(mutex_);

    Mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, std::function<void()>> items_ ZEPHRIN_GUARDED_BY(mutex_);
    std::uint64_t nextSequence_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    bool running_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    bool stopping_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace zephrin

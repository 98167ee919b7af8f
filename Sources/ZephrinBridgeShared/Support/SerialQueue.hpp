// A serial queue: one thread of its own runs the tasks handed to it one at a time, in the order
// they were queued. Safe to share across threads. Non-copyable: it owns its thread, which it joins
// on destruction after running every task already queued. A task that throws is dropped with its
// exception; the queue goes on with the next one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "ZephrinBridgeShared/Support/Mutex.hpp"

namespace zephrin {

class SerialQueue {
public:
    // A queue labelled label (such as "ZephrinDodIzozud.Log"); its thread is named after the last
    // dot-separated word of the label, cut to the 15 characters a thread name holds.
    explicit SerialQueue(std::string label);
    // Requires: not destroyed by one of its own tasks.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues task and returns at once.
    void async(std::function<void()> task) ZEPHRIN_EXCLUDES(mutex_);

    // Queues task and returns once it has run, so everything queued before it has run too.
    // Requires: not called from a task of this queue (it would wait for itself).
    void sync(const std::function<void()>& task) ZEPHRIN_EXCLUDES(mutex_);

    const std::string& label() const { return label_; }

private:
    // The queue's thread: runs tasks until the queue is stopping and empty.
    void run() ZEPHRIN_EXCLUDES(mutex_);

    std::string label_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_ ZEPHRIN_GUARDED_BY(mutex_);
    bool stopping_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace zephrin

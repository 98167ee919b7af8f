#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <pthread.h>

namespace zephrin {

SerialQueue::SerialQueue(const std::string& threadName) {
    thread_ = std::thread([this] { run(); });
    // The kernel keeps 15 characters of a thread's name and refuses longer ones.
    ::pthread_setname_np(thread_.native_handle(), threadName.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() { shutdown(); }

void SerialQueue::async(std::function<void()> work) { asyncAfter(Duration::zero(), std::move(work)); }

void SerialQueue::asyncAfter(Duration delay, std::function<void()> work) {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        items_.emplace(Key{Clock::now() + delay, nextSequence_++}, std::move(work));
    }
    changed_.notify_all();
}

void SerialQueue::waitUntilIdle() {
    MutexLock lock(mutex_);
    lock.wait(changed_, [this] {
        mutex_.assertHeld();
        return stopping_ || (items_.empty() && !running_);
    });
}

void SerialQueue::shutdown() {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        items_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> work;
        {
            MutexLock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                if (items_.empty()) {
                    lock.wait(changed_, [this] {
                        mutex_.assertHeld();
                        return stopping_ || !items_.empty();
                    });
                    continue;
                }
                const Clock::time_point due = items_.begin()->first.first;
                if (Clock::now() >= due) break;
                // Wakes early when an item that falls due sooner is added, or at shutdown.
                lock.waitUntil(changed_, due, [this, due] {
                    mutex_.assertHeld();
                    return stopping_ || items_.begin()->first.first < due;
                });
            }
            work = std::move(items_.begin()->second);
            items_.erase(items_.begin());
            running_ = true;
        }
        try {
            work();
        } catch (...) {
            // An item must not end the queue: the items after it still run.
        }
        work = nullptr;
        {
            MutexLock lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

} // namespace zephrin

// A serial executor on a virtual clock for tests: nothing runs until the test advances the clock, and
// then every task that falls due runs on the test's thread, in due order, with the same repeating rule
// as the real queue. Header-only. Safe to post to from any thread; advance from one thread at a time.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace zephrin::testing {

class ManualSerialExecutor final : public SerialExecutor {
public:
    // The virtual time since the executor was made.
    Duration elapsed() const {
        MutexLock lock(mutex_);
        return now_;
    }

    // Tasks waiting, repeating ones included.
    std::size_t pendingCount() const {
        MutexLock lock(mutex_);
        return tasks_.size();
    }

    // Moves the clock forward by duration, running every task due on the way at its own time.
    void advance(Duration duration) {
        const Duration target = elapsed() + duration;
        for (;;) {
            Task task;
            {
                MutexLock lock(mutex_);
                if (tasks_.empty() || tasks_.begin()->first.first > target) {
                    now_ = target;
                    return;
                }
                now_ = std::max(now_, tasks_.begin()->first.first);
                task = std::move(tasks_.begin()->second);
                tasks_.erase(tasks_.begin());
            }
            task();
        }
    }

    // Runs what is due now without moving the clock.
    void runDue() { advance(Duration::zero()); }

    void post(Task task) override { postAfter(Duration::zero(), std::move(task)); }

    void postAfter(Duration delay, Task task) override {
        MutexLock lock(mutex_);
        tasks_.emplace(Key{now_ + std::max(delay, Duration::zero()), nextSequence_++}, std::move(task));
    }

    void scheduleRepeating(Duration firstDelay, Duration interval, Task task) override {
        auto shared = std::make_shared<Task>(std::move(task));
        Duration dueAt;
        {
            MutexLock lock(mutex_);
            dueAt = now_ + std::max(firstDelay, Duration::zero());
        }
        scheduleRun(dueAt, interval, std::move(shared));
    }

private:
    using Key = std::pair<Duration, std::uint64_t>;

    void scheduleRun(Duration dueAt, Duration interval, std::shared_ptr<Task> task) {
        MutexLock lock(mutex_);
        tasks_.emplace(Key{dueAt, nextSequence_++}, [this, dueAt, interval, task] {
            Duration next = dueAt + interval;
            const Duration now = elapsed();
            if (next <= now) next += ((now - next) / interval + 1) * interval;
            scheduleRun(next, interval, task);
            (*task)();
        });
    }

    mutable Mutex mutex_;
    Duration now_ ZEPHRIN_GUARDED_BY(mutex_) = Duration::zero();
    std::map<Key, Task> tasks_ ZEPHRIN_GUARDED_BY(mutex_);
    std::uint64_t nextSequence_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
};

} // namespace zephrin::testing

#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <pthread.h>

#include <algorithm>

#include <memory>

namespace zephrin {

namespace {

// Runs one task; a failure of the task is its own business and must not end the queue's thread.
void runGuarded(const SerialExecutor::Task& task) noexcept {
    try {
        task();
    } catch (...) {
    }
}

// The next run of a repeating task after the one due at dueAt that has just started at now: the
// first point of the schedule still ahead, so late runs are skipped rather than bunched.
std::chrono::steady_clock::time_point nextRepeat(std::chrono::steady_clock::time_point dueAt,
                                                 std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::duration interval) {
    std::chrono::steady_clock::time_point next = dueAt + interval;
    if (next <= now) next += ((now - next) / interval + 1) * interval;
    return next;
}

} // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
        run();
    });
}

SerialQueue::~SerialQueue() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::post(Task task) { enqueue(std::chrono::steady_clock::now(), std::move(task)); }

void SerialQueue::postAfter(Duration delay, Task task) {
    enqueue(std::chrono::steady_clock::now() + std::max(delay, Duration::zero()), std::move(task));
}

void SerialQueue::scheduleRepeating(Duration firstDelay, Duration interval, Task task) {
    // Each run queues the next one before it does its work, at the next point of the fixed schedule.
    struct Repeat {
        SerialQueue* queue;
        Duration interval;
        Task task;
        TimePoint dueAt;
    };
    auto repeat = std::make_shared<Repeat>(Repeat{this, interval, std::move(task),
                                                  std::chrono::steady_clock::now() + std::max(firstDelay, Duration::zero())});
    std::shared_ptr<std::function<void()>> step = std::make_shared<std::function<void()>>();
    *step = [repeat, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        repeat->dueAt = nextRepeat(repeat->dueAt, std::chrono::steady_clock::now(), repeat->interval);
        if (const auto self = weakStep.lock()) repeat->queue->enqueue(repeat->dueAt, [self] { (*self)(); });
        repeat->task();
    };
    enqueue(repeat->dueAt, [step] { (*step)(); });
}

void SerialQueue::enqueue(TimePoint dueAt, Task task) {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        tasks_.emplace(Key{dueAt, nextSequence_++}, std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    for (;;) {
        Task task;
        {
            MutexLock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                if (tasks_.empty()) {
                    lock.wait(wake_, [this] {
                        mutex_.assertHeld();
                        return stopping_ || !tasks_.empty();
                    });
                    continue;
                }
                const TimePoint dueAt = tasks_.begin()->first.first;
                if (dueAt <= std::chrono::steady_clock::now()) break;
                lock.waitUntil(wake_, dueAt, [this, dueAt] {
                    mutex_.assertHeld();
                    return stopping_ || tasks_.empty() || tasks_.begin()->first.first < dueAt;
                });
            }
            task = std::move(tasks_.begin()->second);
            tasks_.erase(tasks_.begin());
        }
        runGuarded(task);
    }
}

void runAndWait(SerialExecutor& queue, SerialExecutor::Task task) {
    struct Completion {
        Mutex mutex;
        std::condition_variable changed;
        bool finished ZEPHRIN_GUARDED_BY(mutex) = false;
    };
    // Marks the completion when the queued task is destroyed: after it ran, or when it is dropped.
    struct Finish {
        explicit Finish(std::shared_ptr<Completion> completion) : completion(std::move(completion)) {}
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        ~Finish() {
            {
                MutexLock lock(completion->mutex);
                completion->finished = true;
            }
            completion->changed.notify_all();
        }
        std::shared_ptr<Completion> completion;
    };
    const auto completion = std::make_shared<Completion>();
    queue.post([finish = std::make_shared<Finish>(completion), task = std::move(task)] { task(); });
    MutexLock lock(completion->mutex);
    lock.wait(completion->changed, [&] {
        completion->mutex.assertHeld();
        return completion->finished;
    });
}

} // namespace zephrin

// Serial work queues: tasks run one at a time, in the order they fall due, on one thread of their own.
// SerialExecutor is what components take, so tests can hand them an executor that runs on a virtual
// clock (Tests/Support); SerialQueue is the one real implementation. Both are safe to use from any
// thread. A task that throws is caught and dropped, so one failing task never stops the queue.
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

class SerialExecutor {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~SerialExecutor() = default;

    // Queues the task to run after every task already due.
    virtual void post(Task task) = 0;
    // Queues the task to run once delay has passed (at once for a delay of zero or less).
    virtual void postAfter(Duration delay, Task task) = 0;
    // Runs the task first after firstDelay and then every interval, on a fixed schedule: a run that
    // starts late does not move the later ones, and runs missed while the queue was busy are skipped.
    // There is no way to stop it but ending the queue. Requires: interval > 0.
    virtual void scheduleRepeating(Duration firstDelay, Duration interval, Task task) = 0;
};

class SerialQueue final : public SerialExecutor {
public:
    // Starts the queue's thread, named label (cut to the 15 characters a thread name may hold).
    explicit SerialQueue(std::string label);
    // Drops the tasks that have not started, waits for the running one and joins the thread.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void post(Task task) override;
    void postAfter(Duration delay, Task task) override;
    void scheduleRepeating(Duration firstDelay, Duration interval, Task task) override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Due time and arrival order: tasks due at the same moment run in the order they were queued.
    using Key = std::pair<TimePoint, std::uint64_t>;

    void enqueue(TimePoint dueAt, Task task) ZEPHRIN_EXCLUDES(mutex_);
    // The thread: runs each task once it is due, until the queue ends.
    void run() ZEPHRIN_EXCLUDES(mutex_);

    const std::string label_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Task> tasks_ ZEPHRIN_GUARDED_BY(mutex_);
    std::uint64_t nextSequence_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    bool stopping_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

// Runs task on queue and returns once it has run, or once the queue dropped it unrun as it ended.
// Requires: not called from a task of queue (it would wait for itself).
void runAndWait(SerialExecutor& queue, SerialExecutor::Task task);

} // namespace zephrin

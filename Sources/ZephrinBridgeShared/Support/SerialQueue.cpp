#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <pthread.h>

namespace zephrin {
namespace {

// The thread name of a queue label: its last dot-separated word, at most 15 characters.
std::string threadName(const std::string& label) {
    const std::size_t dot = label.rfind('.');
    return label.substr(dot == std::string::npos ? 0 : dot + 1, 15);
}

} // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
    ::pthread_setname_np(thread_.native_handle(), threadName(label_).c_str());
}

SerialQueue::~SerialQueue() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    Mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    async([&] {
        // Marked done however the task ends, so the caller never waits forever.
        struct MarkDone {
            Mutex& mutex;
            std::condition_variable& condition;
            bool& done;
            ~MarkDone() {
                {
                    MutexLock lock(mutex);
                    done = true;
                }
                condition.notify_one();
            }
        } markDone{doneMutex, doneCondition, done};
        task();
    });
    MutexLock lock(doneMutex);
    lock.wait(doneCondition, [&] { return done; });
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> task;
        {
            MutexLock lock(mutex_);
            lock.wait(wake_, [this] {
                mutex_.assertHeld();
                return stopping_ || !tasks_.empty();
            });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task reports its own failures; one that throws must not end the queue.
        }
    }
}

} // namespace zephrin

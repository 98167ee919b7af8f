/*
 * Routes each work class to its own Pool. Each pool hands work straight to an idle thread, or else
 * puts it on a bounded first-in-first-out queue; submit, nextWork and shutdown coordinate under
 * the pool's mutex_. shutdown sets stopping_, clears the queue and wakes the sleeping threads with
 * empty work. It then joins every thread, so work already running finishes before it returns.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkScheduler.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace zephrin {

LocalHTTPServerConcurrencyPolicy LocalHTTPServerConcurrencyPolicy::production() {
    // Computed once, on the first call. A failed or non-positive sysconf result counts as one
    // processor.
    static const LocalHTTPServerConcurrencyPolicy policy = [] {
        const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
        return forProcessorCount(configured > 0 ? static_cast<std::size_t>(configured) : 1);
    }();
    return policy;
}

LocalHTTPServerWorkScheduler::Pool::Pool(std::size_t threads, std::size_t queueLimit, const char* threadName)
    : queueLimit_(queueLimit) {
    // A pool with no thread would never run what it queued.
    const std::size_t count = std::max<std::size_t>(1, threads);
    workers_.reserve(count);
    threads_.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        workers_.push_back(std::make_unique<Worker>());
        // Each thread holds a pointer to its own Worker. unique_ptr keeps that Worker's address
        // fixed, and the lambda holds this, so the Pool must not move once built.
        threads_.emplace_back([this, worker = workers_.back().get()] { run(*worker); });
        ::pthread_setname_np(threads_.back().native_handle(), threadName);
    }
}

bool LocalHTTPServerWorkScheduler::Pool::submit(std::function<void()> execute) {
    Worker* handedTo = nullptr;
    {
        MutexLock lock(mutex_);
        if (stopping_) return false;
        if (!idle_.empty()) {
            // The idle thread leaves idle_ under the lock, so no other submit can pick it too.
            handedTo = idle_.back();
            idle_.pop_back();
            handedTo->handedWork = std::move(execute);
            handedTo->isHanded = true;
        } else {
            if (queue_.size() >= queueLimit_) return false;
            queue_.push_back(std::move(execute));
        }
    }
    // isHanded was set under the lock, so a notify that comes before the thread waits is not lost;
    // the wait's predicate sees it.
    if (handedTo) handedTo->wake.notify_one();
    return true;
}

void LocalHTTPServerWorkScheduler::Pool::shutdown() {
    std::vector<Worker*> sleeping;
    {
        MutexLock lock(mutex_);
        // A second call returns at once, so the destructor after an explicit shutdown joins
        // nothing twice.
        if (stopping_) return;
        stopping_ = true;
        queue_.clear();
        sleeping.swap(idle_);
        // isHanded with no handedWork makes each sleeper get empty work and leave run.
        for (Worker* worker : sleeping) worker->isHanded = true;
    }
    for (Worker* worker : sleeping) worker->wake.notify_one();
    for (std::thread& thread : threads_) thread.join();
}

std::function<void()> LocalHTTPServerWorkScheduler::Pool::nextWork(Worker& worker) {
    MutexLock lock(mutex_);
    // A thread that finishes its work after shutdown takes nothing more.
    if (stopping_) return {};
    if (!queue_.empty()) {
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        return work;
    }
    idle_.push_back(&worker);
    // The predicate keeps a spurious wake-up from returning early; only submit and shutdown set
    // isHanded.
    lock.wait(worker.wake, [&] {
        mutex_.assertHeld();
        return worker.isHanded;
    });
    worker.isHanded = false;
    // Empty when the wake-up came from shutdown().
    return std::exchange(worker.handedWork, nullptr);
}

void LocalHTTPServerWorkScheduler::Pool::run(Worker& worker) {
    while (std::function<void()> work = nextWork(worker)) {
        try {
            work();
        } catch (...) {
            // A provider must not throw; should one do so, the pool keeps its thread and the
            // connection still gets its time-out response.
        }
    }
}

LocalHTTPServerWorkScheduler::LocalHTTPServerWorkScheduler(LocalHTTPServerConcurrencyPolicy policy)
    : light_(policy.lightLimit, policy.lightQueueLimit, lightThreadName),
      heavy_(policy.heavyLimit, policy.heavyQueueLimit, heavyThreadName),
      reply_(1, std::numeric_limits<std::size_t>::max(), replyThreadName) {}

LocalHTTPServerWorkScheduler::~LocalHTTPServerWorkScheduler() { shutdown(); }

bool LocalHTTPServerWorkScheduler::async(LocalHTTPServerWorkClass workClass, std::function<void()> execute) {
    switch (workClass) {
    case LocalHTTPServerWorkClass::light: return light_.submit(std::move(execute));
    case LocalHTTPServerWorkClass::heavy: return heavy_.submit(std::move(execute));
    case LocalHTTPServerWorkClass::immediate: return reply_.submit(std::move(execute));
    }
    // Reached only for a value outside the enum; the work is then dropped.
    return false;
}

void LocalHTTPServerWorkScheduler::shutdown() {
    // Pools stop one after another, each joining its threads before the next one stops.
    light_.shutdown();
    heavy_.shutdown();
    reply_.shutdown();
}

} // namespace zephrin

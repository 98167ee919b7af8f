// The worker pools that run response providers off the event loop: the light and the heavy pool, each
// with as many threads as its limit and a bounded queue, and one reply thread for the immediate class
// (error replies, time-out replies and requests classed immediate), whose queue is bounded by the
// connections themselves (each has at most two replies). Work runs first in, first out, never more
// than a pool's limit at once. Safe to share across threads. Non-copyable: it owns its threads, which
// it joins on destruction after letting the running work end (queued work that has not started is
// dropped).
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConcurrencyPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkClassifier.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace zephrin {

class LocalHTTPServerWorkScheduler {
public:
    // Thread names, at most 15 characters.
    static constexpr const char* lightThreadName = "zephrin-light";
    static constexpr const char* heavyThreadName = "zephrin-heavy";
    static constexpr const char* replyThreadName = "zephrin-reply";

    explicit LocalHTTPServerWorkScheduler(LocalHTTPServerConcurrencyPolicy policy);
    ~LocalHTTPServerWorkScheduler();
    LocalHTTPServerWorkScheduler(const LocalHTTPServerWorkScheduler&) = delete;
    LocalHTTPServerWorkScheduler& operator=(const LocalHTTPServerWorkScheduler&) = delete;

    // Queues execute on the pool of its class and returns at once: true when it was queued, false
    // (execute dropped) when that pool's queue is full or after shutdown().
    bool async(LocalHTTPServerWorkClass workClass, std::function<void()> execute);

    // Drops the work that has not started and waits for the running work to end. Runs once.
    void shutdown();

private:
    class Pool {
    public:
        // Starts max(1, threads) threads named threadName; at most queueLimit items wait.
        Pool(std::size_t threads, std::size_t queueLimit, const char* threadName);
        // Hands work to an idle thread, or queues it; false when the queue is full or the pool is
        // shutting down.
        bool submit(std::function<void()> execute) ZEPHRIN_EXCLUDES(mutex_);
        // Drops queued work and joins the threads after their running work.
        void shutdown() ZEPHRIN_EXCLUDES(mutex_);

    private:
        // One thread's wake-up: an idle thread sleeps on its own condition variable until work is
        // handed to it (or the pool stops), so a hand-over wakes exactly that thread, with one futex
        // call on each side. A condition variable sleeps at once; a semaphore's wait first spins
        // and yields the processor over and over, which costs more than the wake-up it hopes to
        // catch.
        struct Worker {
            std::condition_variable wake;
            std::function<void()> handedWork;  // both guarded by the pool's mutex_
            bool isHanded = false;
        };

        // One thread: runs queued work first in, first out until shutdown, sleeping while none waits.
        void run(Worker& worker) ZEPHRIN_EXCLUDES(mutex_);
        // The next work for worker, waiting for it while there is none; empty once the pool stops.
        std::function<void()> nextWork(Worker& worker) ZEPHRIN_EXCLUDES(mutex_);

        const std::size_t queueLimit_;
        Mutex mutex_;
        // Work waits here only while no thread is idle, and a thread is idle only while no work
        // waits; the idle threads are taken last idle first, the one whose caches are warmest.
        std::deque<std::function<void()>> queue_ ZEPHRIN_GUARDED_BY(mutex_);
        std::vector<Worker*> idle_ ZEPHRIN_GUARDED_BY(mutex_);
        bool stopping_ ZEPHRIN_GUARDED_BY(mutex_) = false;
        std::vector<std::unique_ptr<Worker>> workers_;
        std::vector<std::thread> threads_;
    };

    Pool light_;
    Pool heavy_;
    Pool reply_;
};

} // namespace zephrin

// The two bounded worker pools that run response providers off the event loop: each pool has as many
// threads as its limit and runs queued work first in, first out, so never more than the limit at
// once. Safe to share across threads. Non-copyable: it owns its threads, which it joins on
// destruction after letting the running work end (queued work that has not started is dropped).
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConcurrencyPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkClassifier.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zephrin {

class LocalHTTPServerWorkScheduler {
public:
    // Thread names, at most 15 characters.
    static constexpr const char* lightThreadName = "zephrin-light";
    static constexpr const char* heavyThreadName = "zephrin-heavy";

    explicit LocalHTTPServerWorkScheduler(LocalHTTPServerConcurrencyPolicy policy);
    ~LocalHTTPServerWorkScheduler();
    LocalHTTPServerWorkScheduler(const LocalHTTPServerWorkScheduler&) = delete;
    LocalHTTPServerWorkScheduler& operator=(const LocalHTTPServerWorkScheduler&) = delete;

    // Queues execute on the pool of its class and returns at once; ignored after shutdown().
    void async(LocalHTTPServerWorkClass workClass, std::function<void()> execute);

    // Drops the work that has not started and waits for the running work to end. Runs once.
    void shutdown();

private:
    class Pool {
    public:
        // Starts max(1, threads) threads named threadName.
        Pool(std::size_t threads, const char* threadName);
        // Queues work unless the pool is shutting down.
        void submit(std::function<void()> execute);
        // Drops queued work and joins the threads after their running work.
        void shutdown();

    private:
        // One thread: runs queued work first in, first out until shutdown.
        void run();

        std::mutex mutex_;
        std::condition_variable wake_;
        std::deque<std::function<void()>> queue_;
        bool stopping_ = false;
        std::vector<std::thread> threads_;
    };

    Pool light_;
    Pool heavy_;
};

} // namespace zephrin

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkScheduler.hpp"

#include <pthread.h>
#include <unistd.h>

namespace zephrin {

LocalHTTPServerConcurrencyPolicy LocalHTTPServerConcurrencyPolicy::production() {
    static const LocalHTTPServerConcurrencyPolicy policy = [] {
        const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
        return forProcessorCount(configured > 0 ? static_cast<std::size_t>(configured) : 1);
    }();
    return policy;
}

LocalHTTPServerWorkScheduler::Pool::Pool(std::size_t threads, const char* threadName) {
    threads_.reserve(std::max<std::size_t>(1, threads));
    for (std::size_t index = 0; index < std::max<std::size_t>(1, threads); ++index) {
        threads_.emplace_back([this] { run(); });
        ::pthread_setname_np(threads_.back().native_handle(), threadName);
    }
}

void LocalHTTPServerWorkScheduler::Pool::submit(std::function<void()> execute) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(execute));
    }
    wake_.notify_one();
}

void LocalHTTPServerWorkScheduler::Pool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void LocalHTTPServerWorkScheduler::Pool::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (...) {
            // A provider must not throw; should one do so, the pool keeps its thread and the
            // connection still gets its time-out response.
        }
    }
}

LocalHTTPServerWorkScheduler::LocalHTTPServerWorkScheduler(LocalHTTPServerConcurrencyPolicy policy)
    : light_(policy.lightLimit, lightThreadName), heavy_(policy.heavyLimit, heavyThreadName) {}

LocalHTTPServerWorkScheduler::~LocalHTTPServerWorkScheduler() { shutdown(); }

void LocalHTTPServerWorkScheduler::async(LocalHTTPServerWorkClass workClass, std::function<void()> execute) {
    (workClass == LocalHTTPServerWorkClass::heavy ? heavy_ : light_).submit(std::move(execute));
}

void LocalHTTPServerWorkScheduler::shutdown() {
    light_.shutdown();
    heavy_.shutdown();
}

} // namespace zephrin

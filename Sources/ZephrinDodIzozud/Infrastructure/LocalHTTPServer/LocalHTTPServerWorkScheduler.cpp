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

LocalHTTPServerWorkScheduler::Pool::Pool(std::size_t threads, std::size_t queueLimit, const char* threadName)
    : queueLimit_(queueLimit) {
    threads_.reserve(std::max<std::size_t>(1, threads));
    for (std::size_t index = 0; index < std::max<std::size_t>(1, threads); ++index) {
        threads_.emplace_back([this] { run(); });
        ::pthread_setname_np(threads_.back().native_handle(), threadName);
    }
}

bool LocalHTTPServerWorkScheduler::Pool::submit(std::function<void()> execute) {
    {
        MutexLock lock(mutex_);
        if (stopping_ || queue_.size() >= queueLimit_) return false;
        queue_.push_back(std::move(execute));
    }
    wake_.notify_one();
    return true;
}

void LocalHTTPServerWorkScheduler::Pool::shutdown() {
    {
        MutexLock lock(mutex_);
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
            MutexLock lock(mutex_);
            lock.wait(wake_, [this] {
                mutex_.assertHeld();
                return stopping_ || !queue_.empty();
            });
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
    return false;
}

void LocalHTTPServerWorkScheduler::shutdown() {
    light_.shutdown();
    heavy_.shutdown();
    reply_.shutdown();
}

} // namespace zephrin

// The one mutex every stateful object owns, with clang's thread-safety attributes so that the lock
// rules are checked by the compiler instead of written as comments: mark guarded members
// ZEPHRIN_GUARDED_BY(mutex_), functions that expect the lock ZEPHRIN_REQUIRES(mutex_) and functions
// that take it themselves ZEPHRIN_EXCLUDES(mutex_). The clang build compiles every module with
// -Wthread-safety -Werror; under g++ the attributes expand to nothing.
// Mutex is non-copyable and non-movable; MutexLock holds it for one scope and can wait on a
// std::condition_variable. Neither throws except where std::mutex does (a system error on lock).
#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__clang__)
#define ZEPHRIN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZEPHRIN_THREAD_ANNOTATION(x)
#endif

#define ZEPHRIN_CAPABILITY(x) ZEPHRIN_THREAD_ANNOTATION(capability(x))
#define ZEPHRIN_SCOPED_CAPABILITY ZEPHRIN_THREAD_ANNOTATION(scoped_lockable)
#define ZEPHRIN_GUARDED_BY(x) ZEPHRIN_THREAD_ANNOTATION(guarded_by(x))
#define ZEPHRIN_PT_GUARDED_BY(x) ZEPHRIN_THREAD_ANNOTATION(pt_guarded_by(x))
#define ZEPHRIN_REQUIRES(...) ZEPHRIN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZEPHRIN_ACQUIRE(...) ZEPHRIN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZEPHRIN_RELEASE(...) ZEPHRIN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ZEPHRIN_TRY_ACQUIRE(...) ZEPHRIN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ZEPHRIN_EXCLUDES(...) ZEPHRIN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZEPHRIN_RETURN_CAPABILITY(x) ZEPHRIN_THREAD_ANNOTATION(lock_returned(x))
#define ZEPHRIN_NO_THREAD_SAFETY_ANALYSIS ZEPHRIN_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace zephrin {

class ZEPHRIN_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ZEPHRIN_ACQUIRE() { mutex_.lock(); }
    void unlock() ZEPHRIN_RELEASE() { mutex_.unlock(); }
    bool tryLock() ZEPHRIN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // For code that has no lock of its own to name, e.g. a lambda run under the lock: tells the
    // analysis that the caller holds this mutex. Does nothing at run time.
    void assertHeld() const ZEPHRIN_THREAD_ANNOTATION(assert_capability(this)) {}

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex from construction to the end of the scope.
class ZEPHRIN_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ZEPHRIN_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() ZEPHRIN_RELEASE() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Waits on condition until predicate holds; the mutex is released while waiting and held again
    // when predicate runs and when this returns. The analysis sees a lambda as a function of its
    // own, so a predicate that reads guarded members begins with `mutex_.assertHeld();`.
    template <typename Predicate>
    void wait(std::condition_variable& condition, Predicate predicate) {
        condition.wait(lock_, std::move(predicate));
    }

    // As wait, but gives up at deadline; returns whether predicate holds.
    template <typename TimePoint, typename Predicate>
    bool waitUntil(std::condition_variable& condition, const TimePoint& deadline, Predicate predicate) {
        return condition.wait_until(lock_, deadline, std::move(predicate));
    }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace zephrin

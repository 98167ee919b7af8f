// The two flags of one connection that let exactly one response through: didRespond (a response was
// committed, or the connection went away) and isProcessingResponse (a result went to the provider).
// Both start false and are set once. Shared by the connection's event loop and the pool thread of its
// provider; every access takes the lock.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"

namespace zephrin {

class LocalHTTPServerResponseState {
public:
    struct Flags {
        bool didRespond = false;
        bool isProcessingResponse = false;
    };

    Flags flags() const ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return flags_;
    }

    bool didRespond() const ZEPHRIN_EXCLUDES(mutex_) { return flags().didRespond; }

    // Sets didRespond; returns false when it was already set.
    bool markResponded() ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (flags_.didRespond) return false;
        flags_.didRespond = true;
        return true;
    }

    // Sets isProcessingResponse; returns false, changing nothing, when either flag was already set.
    bool markProcessing() ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (flags_.didRespond || flags_.isProcessingResponse) return false;
        flags_.isProcessingResponse = true;
        return true;
    }

private:
    mutable Mutex mutex_;
    Flags flags_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin

// The two flags of one connection that let exactly one response through: didRespond (a response was
// committed, or the connection went away) and isProcessingResponse (a result went to the provider).
// Both start false and are set once. Shared by the connection's event loop and the pool thread of its
// provider; every access takes the lock.
#pragma once

#include <mutex>

namespace zephrin {

class LocalHTTPServerResponseState {
public:
    struct Flags {
        bool didRespond = false;
        bool isProcessingResponse = false;
    };

    Flags flags() const {
        std::lock_guard lock(mutex_);
        return flags_;
    }

    bool didRespond() const { return flags().didRespond; }

    // Sets didRespond; returns false when it was already set.
    bool markResponded() {
        std::lock_guard lock(mutex_);
        if (flags_.didRespond) return false;
        flags_.didRespond = true;
        return true;
    }

    // Sets isProcessingResponse; returns false, changing nothing, when either flag was already set.
    bool markProcessing() {
        std::lock_guard lock(mutex_);
        if (flags_.didRespond || flags_.isProcessingResponse) return false;
        flags_.isProcessingResponse = true;
        return true;
    }

private:
    mutable std::mutex mutex_;
    Flags flags_;
};

} // namespace zephrin

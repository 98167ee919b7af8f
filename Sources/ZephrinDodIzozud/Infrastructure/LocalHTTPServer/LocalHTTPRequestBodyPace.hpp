// The least pace of a request body: once it has begun, every window of its time (30 s in
// production) must bring at least the minimum rate times the window, or all the body still has to
// send. A client that keeps a gap short enough for the idle time-out but sends next to nothing (a
// byte every few seconds) would otherwise hold its connection and its share of the spool budget for
// the whole request time-out. Counted in whole windows from the body's start, so that a pause of an
// honest upload on a weak network costs nothing as long as the window's bytes arrive. A plain value
// of one connection, with the time given by the caller; not safe to share across threads.
#pragma once

#include <chrono>
#include <cstdint>

namespace zephrin {

class LocalHTTPRequestBodyPace {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    LocalHTTPRequestBodyPace() = default;
    // A rate of 0 or a window of 0 sets no pace.
    LocalHTTPRequestBodyPace(std::int64_t minimumBytesPerSecond, std::chrono::milliseconds window)
        : minimumBytesPerSecond_(minimumBytesPerSecond), window_(window) {}

    // The body begins at now; declaredBytes is its whole length, negative when unknown (chunked).
    void start(TimePoint now, std::int64_t declaredBytes) {
        windowStart_ = now;
        declaredBytes_ = declaredBytes;
        bytesAtWindowStart_ = 0;
    }

    // When the window under way ends; the farthest time when there is no pace.
    TimePoint windowEnd() const {
        if (!hasPace()) return TimePoint::max();
        return windowStart_ + window_;
    }

    // At or after windowEnd(), with the body bytes received by now: whether the window that ended
    // brought enough. When it did, the next window begins now.
    bool keptPace(TimePoint now, std::int64_t receivedBytes) {
        const std::int64_t brought = receivedBytes - bytesAtWindowStart_;
        const bool kept = brought >= neededInWindow();
        if (kept) {
            windowStart_ = now;
            bytesAtWindowStart_ = receivedBytes;
        }
        return kept;
    }

private:
    bool hasPace() const { return minimumBytesPerSecond_ > 0 && window_.count() > 0; }

    // The rate times the window, or the rest of a declared body when that is less.
    std::int64_t neededInWindow() const {
        const std::int64_t atRate = minimumBytesPerSecond_ * window_.count() / 1000;
        if (declaredBytes_ < 0) return atRate;
        const std::int64_t rest = declaredBytes_ - bytesAtWindowStart_;
        return rest < atRate ? rest : atRate;
    }

    std::int64_t minimumBytesPerSecond_ = 0;
    std::chrono::milliseconds window_{0};
    TimePoint windowStart_{};
    std::int64_t declaredBytes_ = -1;
    std::int64_t bytesAtWindowStart_ = 0;
};

} // namespace zephrin

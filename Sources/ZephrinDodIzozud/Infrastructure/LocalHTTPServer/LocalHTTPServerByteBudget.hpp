// A number of bytes that every connection of one server draws from, for what a hostile client could
// otherwise pile up across many connections: request-head bytes held in memory, body bytes in spool
// files. A connection holds its share in a LocalHTTPServerByteReservation, which gives it back when
// reset or destroyed. The budget is safe to share across threads (one atomic count); a reservation
// belongs to one owner and is move-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace zephrin {

class LocalHTTPServerByteBudget {
public:
    explicit LocalHTTPServerByteBudget(std::uint64_t limit) : limit_(limit) {}
    LocalHTTPServerByteBudget(const LocalHTTPServerByteBudget&) = delete;
    LocalHTTPServerByteBudget& operator=(const LocalHTTPServerByteBudget&) = delete;

    // Takes bytes from the budget; false, taking nothing, when fewer remain.
    bool tryReserve(std::uint64_t bytes) {
        std::uint64_t reserved = reserved_.load(std::memory_order_relaxed);
        do {
            if (bytes > limit_ - reserved) return false;
        } while (!reserved_.compare_exchange_weak(reserved, reserved + bytes, std::memory_order_relaxed));
        return true;
    }

    // Gives back bytes taken earlier.
    void release(std::uint64_t bytes) { reserved_.fetch_sub(bytes, std::memory_order_relaxed); }

    std::uint64_t reserved() const { return reserved_.load(std::memory_order_relaxed); }

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> reserved_{0};
};

class LocalHTTPServerByteReservation {
public:
    LocalHTTPServerByteReservation() = default;
    explicit LocalHTTPServerByteReservation(std::shared_ptr<LocalHTTPServerByteBudget> budget) : budget_(std::move(budget)) {}
    ~LocalHTTPServerByteReservation() { reset(); }
    LocalHTTPServerByteReservation(LocalHTTPServerByteReservation&& other) noexcept
        : budget_(std::move(other.budget_)), held_(std::exchange(other.held_, 0)) {}
    LocalHTTPServerByteReservation& operator=(LocalHTTPServerByteReservation&& other) noexcept {
        if (this != &other) {
            reset();
            budget_ = std::move(other.budget_);
            held_ = std::exchange(other.held_, 0);
        }
        return *this;
    }

    // Holds at least total bytes, taking the difference from the budget; false, holding what it held,
    // when the budget cannot give it. Without a budget every size is granted.
    bool growTo(std::uint64_t total) {
        if (!budget_ || total <= held_) return true;
        if (!budget_->tryReserve(total - held_)) return false;
        held_ = total;
        return true;
    }

    // Gives everything held back to the budget.
    void reset() {
        if (budget_ && held_ > 0) budget_->release(held_);
        held_ = 0;
    }

    std::uint64_t held() const { return held_; }

private:
    std::shared_ptr<LocalHTTPServerByteBudget> budget_;
    std::uint64_t held_ = 0;
};

} // namespace zephrin

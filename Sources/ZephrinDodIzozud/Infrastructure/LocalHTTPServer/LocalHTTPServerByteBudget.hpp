// A number of bytes that every connection of one server draws from, for what a hostile client could
// otherwise pile up across many connections: request-head bytes held in memory, body bytes in spool
// files. A budget may also cap the share of any one owner (a client), so that one client cannot take
// it all. A connection holds its share in a LocalHTTPServerByteReservation, which gives it back when
// reset or destroyed. The budget is safe to share across threads (one atomic count, and the owners'
// counts under a lock); a reservation belongs to one owner and is move-only.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace zephrin {

class LocalHTTPServerByteBudget {
public:
    // limit: bytes across everyone; ownerLimit: bytes of any one named owner (the whole limit when
    // it is larger).
    explicit LocalHTTPServerByteBudget(std::uint64_t limit, std::uint64_t ownerLimit = UINT64_MAX)
        : limit_(limit), ownerLimit_(ownerLimit < limit ? ownerLimit : limit) {}
    LocalHTTPServerByteBudget(const LocalHTTPServerByteBudget&) = delete;
    LocalHTTPServerByteBudget& operator=(const LocalHTTPServerByteBudget&) = delete;

    // Takes bytes from the budget, and from owner's share when an owner is named; false, taking
    // nothing, when fewer remain in either.
    bool tryReserve(std::uint64_t bytes, const std::string& owner = {}) ZEPHRIN_EXCLUDES(mutex_) {
        if (owner.empty() || ownerLimit_ == limit_) return tryReserveTotal(bytes);
        MutexLock lock(mutex_);
        const auto held = ownerBytes_.find(owner);
        const std::uint64_t ownerHeld = held == ownerBytes_.end() ? 0 : held->second;
        if (bytes > ownerLimit_ - ownerHeld || !tryReserveTotal(bytes)) return false;
        ownerBytes_[owner] = ownerHeld + bytes;
        return true;
    }

    // Gives back bytes taken earlier for the same owner.
    void release(std::uint64_t bytes, const std::string& owner = {}) ZEPHRIN_EXCLUDES(mutex_) {
        if (!owner.empty() && ownerLimit_ != limit_) {
            MutexLock lock(mutex_);
            if (const auto held = ownerBytes_.find(owner); held != ownerBytes_.end()) {
                held->second -= std::min(held->second, bytes);
                if (held->second == 0) ownerBytes_.erase(held);
            }
        }
        reserved_.fetch_sub(bytes, std::memory_order_relaxed);
    }

    std::uint64_t reserved() const { return reserved_.load(std::memory_order_relaxed); }

private:
    bool tryReserveTotal(std::uint64_t bytes) {
        std::uint64_t reserved = reserved_.load(std::memory_order_relaxed);
        do {
            if (bytes > limit_ - reserved) return false;
        } while (!reserved_.compare_exchange_weak(reserved, reserved + bytes, std::memory_order_relaxed));
        return true;
    }

    const std::uint64_t limit_;
    const std::uint64_t ownerLimit_;
    std::atomic<std::uint64_t> reserved_{0};
    Mutex mutex_;
    // Only owners holding bytes, so the map is as large as the connections that spool at most.
    std::map<std::string, std::uint64_t, std::less<>> ownerBytes_ ZEPHRIN_GUARDED_BY(mutex_);
};

class LocalHTTPServerByteReservation {
public:
    LocalHTTPServerByteReservation() = default;
    explicit LocalHTTPServerByteReservation(std::shared_ptr<LocalHTTPServerByteBudget> budget) : budget_(std::move(budget)) {}
    ~LocalHTTPServerByteReservation() { reset(); }
    LocalHTTPServerByteReservation(LocalHTTPServerByteReservation&& other) noexcept
        : budget_(std::move(other.budget_)), owner_(std::move(other.owner_)), held_(std::exchange(other.held_, 0)) {}
    LocalHTTPServerByteReservation& operator=(LocalHTTPServerByteReservation&& other) noexcept {
        if (this != &other) {
            reset();
            budget_ = std::move(other.budget_);
            owner_ = std::move(other.owner_);
            held_ = std::exchange(other.held_, 0);
        }
        return *this;
    }

    // Counts what this reservation takes from here on against owner's share (none: against no
    // share). Requires: nothing is held.
    void setOwner(std::string owner) { owner_ = std::move(owner); }

    // Holds at least total bytes, taking the difference from the budget; false, holding what it held,
    // when the budget cannot give it. Without a budget every size is granted.
    bool growTo(std::uint64_t total) {
        if (!budget_ || total <= held_) return true;
        if (!budget_->tryReserve(total - held_, owner_)) return false;
        held_ = total;
        return true;
    }

    // What this holds, handed to a reservation of the same budget and owner; this keeps its budget
    // and owner and holds nothing, so a later body is counted as the first was.
    LocalHTTPServerByteReservation takeHeld() {
        LocalHTTPServerByteReservation taken(budget_);
        taken.owner_ = owner_;
        taken.held_ = std::exchange(held_, 0);
        return taken;
    }

    // Gives everything held back to the budget.
    void reset() {
        if (budget_ && held_ > 0) budget_->release(held_, owner_);
        held_ = 0;
    }

    std::uint64_t held() const { return held_; }

private:
    std::shared_ptr<LocalHTTPServerByteBudget> budget_;
    std::string owner_;
    std::uint64_t held_ = 0;
};

} // namespace zephrin

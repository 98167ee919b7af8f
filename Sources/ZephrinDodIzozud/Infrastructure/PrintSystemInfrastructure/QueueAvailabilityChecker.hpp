// The device addresses that CUPS currently detects, read from `lpinfo -v` and cached for a short
// while, or the fact that the scheduler refuses this user the device listing (Debian's default
// policy grants it to root and the lpadmin group only). The checker is an immutable value; its cache is a shared object guarded by its own mutex,
// one per process unless a test gives its own, so checkers may be used from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceScanBudget.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

// The last lpinfo result that said something (a list, or a refusal) and when it was read.
class QueueAvailabilityCache {
public:
    QueueAvailabilityCache() = default;
    QueueAvailabilityCache(const QueueAvailabilityCache&) = delete;
    QueueAvailabilityCache& operator=(const QueueAvailabilityCache&) = delete;

    struct Entry {
        std::vector<std::string> deviceURIs;
        bool listingRefused = false;   // the scheduler refused the listing; deviceURIs is then empty
        std::optional<std::chrono::steady_clock::time_point> cachedAt;   // none before the first answer
    };

    Entry read() const ZEPHRIN_EXCLUDES(lock_);
    void store(Entry entry) ZEPHRIN_EXCLUDES(lock_);

    // The cache shared by every checker of the process.
    static const std::shared_ptr<QueueAvailabilityCache>& processWide();

private:
    mutable Mutex lock_;
    Entry entry_ ZEPHRIN_GUARDED_BY(lock_);
};

class QueueAvailabilityChecker {
public:
    static constexpr const char* lpinfoPath = "/usr/sbin/lpinfo";

    // A checker over the real lpinfo and the process-wide cache.
    QueueAvailabilityChecker(PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support);
    // Requires: cache is not null.
    QueueAvailabilityChecker(PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support,
                             std::shared_ptr<QueueAvailabilityCache> cache, std::string toolPath, MonotonicClock clock);

    // The device addresses CUPS detects, or its refusal to list them: the cached answer while it is
    // younger than the refresh interval, else a fresh lpinfo run (not under the cache's lock, in the
    // C locale, so that a refusal reads the same in every language). When the run fails otherwise
    // the previous answer is returned (an empty list before any) and the cache is left as it was, so
    // the next call tries again. Never fails.
    QueueAvailabilityCache::Entry deviceListing() const;

    // The addresses of the "network" and "direct" lines of lpinfo output (class compared without
    // regard to case), in order, duplicates kept; other lines are skipped.
    static std::vector<std::string> parseAvailableDeviceURIs(std::string_view output);

    const PhysicalPrinterEvidenceScanBudget& budget() const { return budget_; }

private:
    // Whether lpinfo failed because the scheduler refused the listing to this user.
    static bool isPermissionRefusal(const InfrastructureError& error);

    PhysicalPrinterEvidenceScanBudget budget_;
    InfrastructureSupport support_;
    std::shared_ptr<QueueAvailabilityCache> cache_;
    std::string toolPath_;
    MonotonicClock clock_;
};

} // namespace zephrin

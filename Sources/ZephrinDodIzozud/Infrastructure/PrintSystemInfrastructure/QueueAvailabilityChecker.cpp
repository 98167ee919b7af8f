/*
 * Keeps the lpinfo device listing in a mutex-guarded cache shared by every checker built with the
 * default constructor, and refreshes it on demand. deviceListing returns the cached entry while it
 * is younger than the refresh interval; otherwise it runs "lpinfo -v" in the C locale within the
 * time-out, parses the network and direct addresses, stamps the result with the monotonic clock
 * and stores it. A refusal by the scheduler is stored as a refused, empty listing; any other
 * failure leaves the cache as it was.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueAvailabilityChecker.hpp"

#include <exception>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/ProcessExecution/CommandLineTool.hpp"

namespace zephrin {

QueueAvailabilityCache::Entry QueueAvailabilityCache::read() const {
    // Returns a copy taken under the lock, so a reader never sees an entry that store is halfway
    // through replacing.
    MutexLock guard(lock_);
    return entry_;
}

void QueueAvailabilityCache::store(Entry entry) {
    MutexLock guard(lock_);
    entry_ = std::move(entry);
}

const std::shared_ptr<QueueAvailabilityCache>& QueueAvailabilityCache::processWide() {
    // A function-local static is built once, even with concurrent first calls, and lives for the
    // whole process.
    static const auto cache = std::make_shared<QueueAvailabilityCache>();
    return cache;
}

QueueAvailabilityChecker::QueueAvailabilityChecker(PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support)
    : QueueAvailabilityChecker(budget, std::move(support), QueueAvailabilityCache::processWide(), lpinfoPath, systemMonotonicClock()) {}

QueueAvailabilityChecker::QueueAvailabilityChecker(PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support,
                                                   std::shared_ptr<QueueAvailabilityCache> cache, std::string toolPath,
                                                   MonotonicClock clock)
    : budget_(budget), support_(std::move(support)), cache_(std::move(cache)), toolPath_(std::move(toolPath)), clock_(std::move(clock)) {}

QueueAvailabilityCache::Entry QueueAvailabilityChecker::deviceListing() const {
    QueueAvailabilityCache::Entry cached = cache_->read();
    const auto refreshInterval = std::chrono::duration<double>(budget_.lpinfoMinimumRefreshInterval);
    // An entry never stored has no cachedAt and always runs lpinfo. Example: with a 10-second
    // interval and cachedAt 100, a call at 105 returns the cache and one at 110 runs lpinfo again,
    // since 10 is not below 10.
    if (cached.cachedAt && clock_() - *cached.cachedAt < refreshInterval) return cached;
    QueueAvailabilityCache::Entry fresh;
    try {
        // LC_ALL=C keeps lpinfo's device classes and error texts in English, as the parser and
        // isPermissionRefusal expect.
        fresh.deviceURIs = parseAvailableDeviceURIs(CommandLineTool::run(toolPath_, {"-v"}, budget_.lpinfoTimeout, support_, {"LC_ALL=C"}));
    } catch (const InfrastructureError& error) {
        // Other tool failures return the old entry without storing anything, so the next call
        // tries lpinfo again.
        if (!isPermissionRefusal(error)) return cached;
        // A refusal is stored like a success, so lpinfo is not rerun within the refresh interval;
        // its address list stays empty.
        fresh.listingRefused = true;
    } catch (const std::exception&) {
        // The runner has recorded why; the previous answer stands and the next call runs lpinfo again.
        return cached;
    }
    // Stamped after the run, so the interval counts from when lpinfo finished.
    fresh.cachedAt = clock_();
    cache_->store(fresh);
    return fresh;
}

bool QueueAvailabilityChecker::isPermissionRefusal(const InfrastructureError& error) {
    // lpinfo names the scheduler's HTTP answer: 403 for a user outside the policy's group, 401 when it
    // asks for a login that a service cannot give.
    if (error.kind() != InfrastructureError::Kind::commandFailed) return false;
    const std::string& output = error.output();
    // Only a failed run's output is searched, for either word anywhere in it.
    return output.find("Forbidden") != std::string::npos || output.find("Unauthorized") != std::string::npos;
}

std::vector<std::string> QueueAvailabilityChecker::parseAvailableDeviceURIs(std::string_view output) {
    std::vector<std::string> deviceURIs;
    std::size_t start = 0;
    while (start < output.size()) {
        // When no newline remains, find gives npos and min turns it into the end, so a last line
        // without a newline is still read.
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = trimmingWhitespaceAndNewlines(output.substr(start, end - start));
        // After the last line start passes the end, which ends the loop.
        start = end + 1;
        const std::size_t blank = line.find(' ');
        // A line with only one word has no address and is skipped.
        if (blank == std::string::npos) continue;
        const std::string deviceClass = lowercased(std::string_view(line).substr(0, blank));
        if (deviceClass != "network" && deviceClass != "direct") continue;
        std::string deviceURI = trimmingWhitespaceAndNewlines(std::string_view(line).substr(blank + 1));
        if (!deviceURI.empty()) deviceURIs.push_back(std::move(deviceURI));
    }
    return deviceURIs;
}

} // namespace zephrin

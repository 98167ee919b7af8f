/*
 * Implements the snapshot transitions as functions that rewrite only the fields each event
 * touches. A healthy answer resets the failure count and marks the service running. Failures raise
 * the count, and applyingHealthFailure keeps the healthy view only for a first failure, after
 * which it falls to a stopped or error view with the banner shown. Stopping clears the printers
 * and pairing data through showStopped and resets the count.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlStateSnapshot.hpp"

#include <algorithm>

#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"

namespace zephrin::MacControlStateReducer {
namespace {

constexpr const char* runningTitle = "Lumeko助手正在运行";
constexpr const char* stoppedTitle = "Lumeko助手已关闭";
constexpr const char* stoppedDetail = "开启后，iPhone 可以通过这台 Mac 使用打印机。";

// Clears the running flags, the printers and the pairing data, but leaves title, detail, state and
// banner to the caller.
void showStopped(MacControlStateSnapshot& snapshot) {
    snapshot.hasHealthySnapshot = false;
    snapshot.serviceIsRunning = false;
    snapshot.serviceSwitchIsOn = false;
    snapshot.printers.clear();
    snapshot.pairingState.reset();
    snapshot.pairingBanner.reset();
}

} // namespace

void applyingHealthyService(const BridgeHealthResponse& health, MacControlStateSnapshot& snapshot) {
    // Resetting the count here is what lets a later single failure be treated as a recheck again.
    snapshot.transientHealthFailureCount = 0;
    snapshot.hasHealthySnapshot = true;
    snapshot.serviceIsRunning = true;
    snapshot.serviceSwitchIsOn = true;
    snapshot.serviceState = MacControlServiceState::running;
    // A health reply without a version shows "未知版本".
    snapshot.version = health.version.value_or("未知版本");
    snapshot.serviceTitle = runningTitle;
    snapshot.serviceDetail = "Lumeko助手正在运行，已启用安全配对。";
    snapshot.banner.reset();
}

void applyingPrinters(const std::vector<MacControlPrinterSummary>& printers, std::int64_t maxVisiblePrinters,
                      MacControlStateSnapshot& snapshot) {
    // A misconfigured negative limit shows no printer rather than failing.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, maxVisiblePrinters));
    // With a limit of 3 and 5 printers, the first 3 are kept; a limit of -2 becomes 0 and empties
    // the list. The detail line below counts only the kept printers.
    snapshot.printers.assign(printers.begin(), printers.begin() + static_cast<std::ptrdiff_t>(std::min(limit, printers.size())));
    snapshot.serviceDetail = MacControlDisplayMapper::serviceDetail(snapshot.printers);
}

void applyingPrinterReadFailure(MacControlStateSnapshot& snapshot) {
    snapshot.printers.clear();
    snapshot.serviceDetail = "Lumeko助手正在运行，但暂时无法读取打印机列表。";
}

void applyingTransientHealthFailure(const std::string& message, MacControlStateSnapshot& snapshot) {
    snapshot.transientHealthFailureCount += 1;
    snapshot.serviceIsRunning = true;
    snapshot.serviceSwitchIsOn = true;
    snapshot.serviceState = MacControlServiceState::running;
    snapshot.serviceTitle = runningTitle;
    snapshot.serviceDetail = MacControlDisplayMapper::transientServiceDetail(snapshot.printers);
    // The banner appears from the third counted failure on: counts 1 and 2 clear it, and count 3
    // shows message.
    if (snapshot.transientHealthFailureCount >= 3) snapshot.banner = message;
    else snapshot.banner.reset();
}

void applyingHealthFailure(const std::string& message, MacControlServiceState finalState, MacControlStateSnapshot& snapshot) {
    snapshot.transientHealthFailureCount += 1;
    // This shares the counter with transient failures. From a healthy snapshot with count 0, a
    // first failure makes it 1 and keeps the running view. A second failure, or a first one that
    // follows a transient failure, tears the view down.
    if (snapshot.hasHealthySnapshot && snapshot.transientHealthFailureCount <= 1) {
        snapshot.banner.reset();
        snapshot.serviceDetail = MacControlDisplayMapper::transientServiceDetail(snapshot.printers);
        return;
    }
    showStopped(snapshot);
    snapshot.serviceState = finalState;
    snapshot.banner = message;
    // Only the error state gets the error title and the restart hint; any other final state shows
    // the stopped wording.
    if (finalState == MacControlServiceState::error) {
        snapshot.serviceTitle = "Lumeko助手状态异常";
        snapshot.serviceDetail = "请重新开启助手。";
    } else {
        snapshot.serviceTitle = stoppedTitle;
        snapshot.serviceDetail = stoppedDetail;
    }
}

void applyingStoppedService(MacControlStateSnapshot& snapshot) {
    showStopped(snapshot);
    snapshot.transientHealthFailureCount = 0;
    snapshot.serviceState = MacControlServiceState::offline;
    snapshot.serviceTitle = stoppedTitle;
    snapshot.serviceDetail = stoppedDetail;
    snapshot.banner.reset();
}

bool isPrinterStatusCheckingTimedOut(std::optional<std::chrono::system_clock::time_point> startedAt,
                                     std::chrono::system_clock::time_point now, double timeoutSeconds) {
    if (!startedAt) return false;
    // With 5 s elapsed and timeoutSeconds 5 this returns true, because the comparison is
    // inclusive.
    return std::chrono::duration<double>(now - *startedAt).count() >= timeoutSeconds;
}

} // namespace zephrin::MacControlStateReducer

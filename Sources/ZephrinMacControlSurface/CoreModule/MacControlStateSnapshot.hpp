// The control app's view of the service as one value, and the pure transitions that move it between
// healthy, rechecking, failed and stopped. One missed health check after a healthy answer does not
// tear the state down, a failure while the service unit is still active keeps it shown as running,
// and the warning banner shows only once failures repeat. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZephrinBridgeShared/BridgeHealthResponse.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPairingState.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlServiceState.hpp"

namespace zephrin {

struct MacControlStateSnapshot {
    std::string serviceTitle;
    std::string serviceDetail;
    bool serviceIsRunning = false;
    bool serviceSwitchIsOn = false;
    MacControlServiceState serviceState = MacControlServiceState::checking;
    std::string version;
    std::vector<MacControlPrinterSummary> printers;
    std::optional<MacControlPairingState> pairingState;
    std::optional<std::string> pairingBanner;
    std::optional<std::string> banner;
    bool hasHealthySnapshot = false;
    std::int64_t transientHealthFailureCount = 0;

    friend bool operator==(const MacControlStateSnapshot&, const MacControlStateSnapshot&) = default;
};

namespace MacControlStateReducer {

void applyingHealthyService(const BridgeHealthResponse& health, MacControlStateSnapshot& snapshot);
// Keeps the first maxVisiblePrinters printers; a negative limit keeps none.
void applyingPrinters(const std::vector<MacControlPrinterSummary>& printers, std::int64_t maxVisiblePrinters,
                      MacControlStateSnapshot& snapshot);
void applyingPrinterReadFailure(MacControlStateSnapshot& snapshot);
// A failed health check while the service unit is still active.
void applyingTransientHealthFailure(const std::string& message, MacControlStateSnapshot& snapshot);
void applyingHealthFailure(const std::string& message, MacControlServiceState finalState, MacControlStateSnapshot& snapshot);
void applyingStoppedService(MacControlStateSnapshot& snapshot);

// True when startedAt is given and at least timeoutSeconds lie between it and now.
bool isPrinterStatusCheckingTimedOut(std::optional<std::chrono::system_clock::time_point> startedAt,
                                     std::chrono::system_clock::time_point now, double timeoutSeconds);

} // namespace MacControlStateReducer
} // namespace zephrin

// The periodic queue scan and the queue inspection it is made of. Every 15 seconds (first 3 seconds
// after start, plus one scan at once) a scan re-resolves the queues, gathers the evidence of physical
// printers once for all of them, inspects each queue and stores the statuses in the cached state, then
// has the advertisement refreshed. The same inspection serves one queue on demand, and the readiness
// gate of ticket resolution and submission judges a queue from a recent cached status or a live one.
//
// All scans run on the one serial scan executor given (the timer's, the first and the printer rescan's
// never overlap); the scheduled tasks hold the monitor weakly, so scans stop once it is gone. On-demand
// inspections run on the caller's thread and take no lock of the monitor's while they ask CUPS. Safe to
// share across threads; create it with std::make_shared (the scanner needs a weak reference).
#pragma once

#include "ZephrinBridgeCore/Printer/QueueInspection.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQueueDirectory.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueEvidenceAdapter.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// What a scan asks of the rest of the service, each callback made by the composition.
struct PrintApplicationQueueRefreshPort {
    // Lists the queues afresh; throws when the listing fails (a failure must never be answered with
    // an empty list, which would make every printer vanish).
    std::function<std::vector<BridgeQueue>()> resolveQueues;
    // Replaces the service's queue directory.
    std::function<void(const std::vector<BridgeQueue>&)> updateQueueDirectory;
    // Republishes the advertisement when publishing has started.
    std::function<void()> refreshLocalDiscoveryPublishing;
    // Reports a failed listing ("queue_refresh_failed") with the failure's description.
    std::function<void(const std::string& description)> recordFailure;
    // Ends the jobs that CUPS is done with (BridgeEndedJobSettlement), after the statuses are stored,
    // when the queues could be listed; may be left empty.
    std::function<void()> settleEndedJobs;

    static constexpr std::string_view failureLinePrefix = "ZephrinDodIzozud queue_refresh_failed message=";

    // The line that reports a failed listing: the prefix and the description as one line, its control
    // characters replaced and local paths redacted as in every log line.
    static std::string failureLine(std::string_view description);
};

// The evidence of queue states: one physical-printer scan for a list of queues, a fresh one for a few
// device addresses, and one queue's IPP printer state (none when CUPS cannot be asked). Never throws.
// The one real source is CUPSQueueEvidenceAdapter.
struct PrintQueueEvidencePort {
    std::function<PhysicalPrinterEvidenceSnapshot(const std::vector<BridgeQueue>& queues)> physicalEvidenceSnapshot;
    std::function<PhysicalPrinterEvidenceSnapshot(const std::vector<std::string>& deviceURIs)> captureSnapshot;
    std::function<std::optional<IPPPrinterStateEvidence>(const std::string& queueName, bool hasPhysicalEvidence)> ippPrinterStateEvidence;

    // The evidence of the adapter, which the port keeps alive. Requires: adapter is not null.
    static PrintQueueEvidencePort of(std::shared_ptr<const CUPSQueueEvidenceAdapter> adapter);
};

class PrintQueueMonitor : public std::enable_shared_from_this<PrintQueueMonitor> {
public:
    static constexpr std::chrono::seconds firstScanDelay{3};
    static constexpr std::chrono::seconds scanInterval{15};
    // How old the last scan may be for the readiness gate to trust its status.
    static constexpr std::chrono::seconds readinessStatusMaxAge{30};
    // The least time between two live inspections of one queue whose cached printing is unconfirmed.
    static constexpr std::chrono::seconds unconfirmedPrintingRecheckInterval{1};

    // Requires: every pointer is not null.
    PrintQueueMonitor(std::shared_ptr<BridgeQueueDirectory> directory, std::shared_ptr<CachedBridgeState> cachedState,
                      PrintQueueEvidencePort evidence, PrintApplicationQueueRefreshPort refreshPort,
                      std::shared_ptr<SerialExecutor> scanQueue, WallClock now, PrintApplicationSupport support);
    PrintQueueMonitor(const PrintQueueMonitor&) = delete;
    PrintQueueMonitor& operator=(const PrintQueueMonitor&) = delete;

    // Starts the periodic scan and queues one scan at once; later calls do nothing.
    void startBackgroundScanner();

    // One scan, on the calling thread (the scan executor's). When the listing fails the failure is
    // recorded, the queue directory is kept as it is and its queues are inspected again.
    void refreshQueueCache();

    // The verdict on one queue now: offline and not found for a queue outside the directory; else by
    // its IPP state and the physical evidence (the given scan's, or a fresh one for its address), with
    // the user text of its message key. Never fails.
    QueueInspection currentQueueInspection(const std::string& queueName,
                                           const std::optional<PhysicalPrinterEvidenceSnapshot>& physicalEvidenceSnapshot) const;

    // The verdict that a cached status stands for, without message or rule evidence.
    static QueueInspection queueInspection(QueueStatus cachedStatus);

    // The verdict on one queue as the request paths judge it: from the status of a scan at most 30
    // seconds old unless it is unknown (with the user text of its message key), else a live
    // inspection. An unconfirmed printing is inspected live first, at most once a second per queue
    // (within that second it stands), and the live verdict replaces it in the cached state. Never fails.
    QueueInspection recentQueueInspection(const std::string& queueName) const;

    // Confirms the queue's cached printing live when it is unconfirmed (at most once a second per
    // queue), so the printer list stops showing a job that is over; any other status is left alone.
    void confirmUnconfirmedPrinting(const std::string& queueName) const;

    // A job of the bridge's on the queue is over (completed or failed): a cached printing of the queue
    // is checked live before it refuses anyone.
    void noteBridgeJobFinished(const std::string& queueName) const;

    // Returns when the queue may take a job now; throws PrintApplicationError printerBusy,
    // printerPaused, printerSearching, printerOffline or printerUnavailable otherwise. Judges the status
    // of a scan at most 30 seconds old unless it is unknown, else inspects live; records the inspection
    // as "submission_queue_inspection".
    void assertQueueReadyForSubmit(const std::string& queueName) const;

private:
    // The queues listed afresh (and put into the directory); none, the failure recorded, when the
    // listing failed. The directory of the last good listing then stays, and the scan inspects its
    // queues again, so a printer that goes away meanwhile still shows as gone.
    std::optional<std::vector<BridgeQueue>> refreshResolvedQueues();
    // The live verdict on a queue whose cached printing is unconfirmed, stored in the cached state; none
    // when another live inspection of the queue was made within the last second.
    std::optional<QueueInspection> liveVerdictOnUnconfirmedPrinting(const std::string& queueName) const;

    const std::shared_ptr<BridgeQueueDirectory> directory_;
    const std::shared_ptr<CachedBridgeState> cachedState_;
    const PrintQueueEvidencePort evidence_;
    const PrintApplicationQueueRefreshPort refreshPort_;
    const std::shared_ptr<SerialExecutor> scanQueue_;
    const WallClock now_;
    const PrintApplicationSupport support_;
    std::atomic<bool> scannerStarted_ = false;
};

} // namespace zephrin

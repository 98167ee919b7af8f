/*
 * Decides whether a CUPS queue can take a job now and keeps a per-queue status cache fresh. A
 * background scan on the serial executor lists the queues through the refresh port, or falls back
 * to the directory's last list. It then takes one physical-evidence snapshot for all queues,
 * inspects each one and stores the statuses with the scan time. The readiness gate reads a recent
 * cached status, but a printing status marked unconfirmed is rechecked live at most once per
 * recheck interval, and a missing or unknown cache entry leads to a live inspection. Every gate
 * inspection is recorded, and the gate throws unless the queue is idle.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueInspectionPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <map>

namespace zephrin {

namespace {

using Key = QueueInspectionMessageKey;

// A verdict without rule evidence.
QueueInspection verdict(QueueStatus status, std::optional<std::string> reasonCode, bool recoverable, std::optional<Key> messageKey) {
    // No rule evidence is attached here. The recoverable flag fills two fields of the inspection
    // at once.
    return QueueInspection{status, std::move(reasonCode), std::nullopt, recoverable, recoverable, messageKey, std::nullopt};
}

// The inspection with the user text of its message key when it has a key and no text yet.
QueueInspection withMessage(QueueInspection inspection) {
    // Keeps a message already set, for example by the IPP policy. A verdict with no key, such as
    // idle, stays without text.
    if (!inspection.message && inspection.messageKey)
        inspection.message = std::string(QueueInspectionMessageMapper::message(*inspection.messageKey));
    return inspection;
}

// The refusal of the readiness gate for a queue that cannot take a job now.
PrintApplicationError readinessRefusal(const QueueInspection& inspection) {
    using Code = PrintApplicationErrorCode;
    // Reached only for a non-idle status from the gate. Unknown, an idle status and any value
    // outside the listed cases all end in printerUnavailable.
    switch (inspection.status) {
    case QueueStatus::idle: break;
    case QueueStatus::printing: return {Code::printerBusy, "Mac 当前正在使用这台打印机，请等待打印机空闲后再提交。"};
    case QueueStatus::paused:
        // Paused passes on the inspection's own text when there is one, so a reason the inspection
        // carries reaches the phone. Otherwise a fixed text is used.
        return {Code::printerPaused, inspection.message.value_or("Mac 当前检测到这台打印机需要处理，请处理后再提交。")};
    case QueueStatus::searching:
        return {Code::printerSearching,
                "Mac 当前仍在查找这台打印机，任务不会真正开始打印。请改选当前可用的 USB 队列，或先在 Mac 上恢复这台网络打印机。"};
    case QueueStatus::offline: return {Code::printerOffline, "Mac 当前检测到这台打印机处于离线状态，请先恢复打印机连接后再提交。"};
    case QueueStatus::unknown: break;
    }
    return {Code::printerUnavailable, "Mac 当前无法确认这台打印机是否可用，请先在Lumeko助手中重新扫描打印机。"};
}

} // namespace

std::string PrintApplicationQueueRefreshPort::failureLine(std::string_view description) {
    // The description goes through LogLineText::oneLine before failureLinePrefix is put in front
    // of it.
    return std::string(failureLinePrefix) + LogLineText::oneLine(description);
}

PrintQueueEvidencePort PrintQueueEvidencePort::of(std::shared_ptr<const CUPSQueueEvidenceAdapter> adapter) {
    // Each lambda captures the shared adapter, so any copy of the port keeps the adapter alive.
    return PrintQueueEvidencePort{
        [adapter](const std::vector<BridgeQueue>& queues) { return adapter->physicalEvidenceSnapshot(queues); },
        [adapter](const std::vector<std::string>& deviceURIs) {
            return adapter->physicalEvidenceCollector().captureSnapshot(deviceURIs);
        },
        [adapter](const std::string& queueName, bool hasPhysicalEvidence) {
            return adapter->ippPrinterStateEvidence(queueName, hasPhysicalEvidence);
        }};
}

PrintQueueMonitor::PrintQueueMonitor(std::shared_ptr<BridgeQueueDirectory> directory, std::shared_ptr<CachedBridgeState> cachedState,
                                     PrintQueueEvidencePort evidence, PrintApplicationQueueRefreshPort refreshPort,
                                     std::shared_ptr<SerialExecutor> scanQueue, WallClock now, PrintApplicationSupport support)
    : directory_(std::move(directory)),
      cachedState_(std::move(cachedState)),
      evidence_(std::move(evidence)),
      refreshPort_(std::move(refreshPort)),
      scanQueue_(std::move(scanQueue)),
      now_(std::move(now)),
      support_(std::move(support)) {}

void PrintQueueMonitor::startBackgroundScanner() {
    // exchange returns the previous value, so only the first call schedules scans. Later calls
    // return at once.
    if (scannerStarted_.exchange(true)) return;
    // A weak pointer keeps the repeating task from holding the monitor alive. If the monitor is
    // not owned by a shared_ptr, weak_from_this is empty and every scan does nothing.
    const std::weak_ptr<PrintQueueMonitor> weakSelf = weak_from_this();
    const auto scan = [weakSelf] {
        if (const auto self = weakSelf.lock()) self->refreshQueueCache();
    };
    // The repeating scan starts only after firstScanDelay. The post below runs one scan right
    // away, so the cache fills without waiting for that delay.
    scanQueue_->scheduleRepeating(firstScanDelay, scanInterval, scan);
    scanQueue_->post(scan);
}

void PrintQueueMonitor::refreshQueueCache() {
    const std::optional<std::vector<BridgeQueue>> listed = refreshResolvedQueues();
    // A failed listing falls back to the directory's previous queues, so their statuses still get
    // refreshed.
    const std::vector<BridgeQueue> queues = listed ? *listed : directory_->orderedQueues();
    // One snapshot for all queues is passed to each inspection, so devices are listed once per
    // scan instead of once per queue.
    const PhysicalPrinterEvidenceSnapshot snapshot = evidence_.physicalEvidenceSnapshot(queues);
    std::map<std::string, QueueStatus> statuses;
    for (const BridgeQueue& queue : queues)
        statuses.insert_or_assign(queue.queueName, currentQueueInspection(queue.queueName, snapshot).status);
    cachedState_->update(std::move(statuses), now_());
    // A scan that could not list the queues could not reach CUPS: its job lists would only fail too,
    // each with a warning, on the queue that the next scan and the paired-list retry wait on.
    if (listed && refreshPort_.settleEndedJobs) refreshPort_.settleEndedJobs();
    // Runs even after a failed listing.
    refreshPort_.refreshLocalDiscoveryPublishing();
}

std::optional<std::vector<BridgeQueue>> PrintQueueMonitor::refreshResolvedQueues() {
    std::string failure;
    try {
        // The directory is updated only after resolveQueues returns. When it throws, the directory
        // keeps its previous list.
        std::vector<BridgeQueue> queues = refreshPort_.resolveQueues();
        refreshPort_.updateQueueDirectory(queues);
        return queues;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Any exception, including a non-standard one, is reported to the port and logged as a
    // warning. The nullopt result tells refreshQueueCache to fall back.
    refreshPort_.recordFailure(failure);
    support_.record(PrintApplicationLogLevel::warning, "queue_directory_stale", {}, failure,
                    {{"printSystemOperation", "queueIdentities"}, {"printSystemFailure", failure}});
    return std::nullopt;
}

QueueInspection PrintQueueMonitor::currentQueueInspection(const std::string& queueName,
                                                          const std::optional<PhysicalPrinterEvidenceSnapshot>& physicalEvidenceSnapshot) const {
    const std::optional<BridgeQueue> queue = directory_->queue(queueName);
    // A name missing from the directory is treated as offline and recoverable, with the
    // queue-not-found text.
    if (!queue) return withMessage(verdict(QueueStatus::offline, "offline", true, Key::queueNotFound));

    std::vector<std::string> deviceURIs;
    // A queue without a device URI captures with an empty list.
    if (queue->deviceURI) deviceURIs.push_back(*queue->deviceURI);
    const PhysicalPrinterEvidenceSnapshot snapshot =
        physicalEvidenceSnapshot ? *physicalEvidenceSnapshot : evidence_.captureSnapshot(deviceURIs);
    const bool hasPhysicalEvidence = snapshot.hasEvidence(queue->deviceURI);

    // When CUPS gives IPP state, the IPP policy decides. Otherwise only the physical evidence is
    // used.
    if (const auto ipp = evidence_.ippPrinterStateEvidence(queueName, hasPhysicalEvidence)) {
        // A local printer that the device listing could not show counts as present only while CUPS
        // does not report it offline.
        const bool physical = ipp->hasPhysicalEvidence && (!snapshot.deviceListingRefused || snapshot.hasEvidence(queue->deviceURI, ipp->reasons));
        return withMessage(QueueInspectionPolicy::inspectIPP(ipp->reasons, ipp->states, physical));
    }
    // With no IPP state, a missing device means offline and recoverable. A present device with
    // unknown state is not recoverable.
    if (!hasPhysicalEvidence) return withMessage(verdict(QueueStatus::offline, "offline", true, Key::offline));
    return withMessage(verdict(QueueStatus::unknown, "unknown", false, Key::unavailableStatus));
}

// Maps a cached status to a verdict without text. The caller adds the message.
QueueInspection PrintQueueMonitor::queueInspection(QueueStatus cachedStatus) {
    switch (cachedStatus) {
    case QueueStatus::idle: return verdict(cachedStatus, std::nullopt, false, std::nullopt);
    case QueueStatus::printing: return verdict(cachedStatus, "busy", false, std::nullopt);
    case QueueStatus::paused: return verdict(cachedStatus, "paused", true, Key::paused);
    case QueueStatus::searching: return verdict(cachedStatus, "searching", false, Key::searching);
    case QueueStatus::offline: return verdict(cachedStatus, "offline", true, Key::offline);
    case QueueStatus::unknown: break;
    }
    return verdict(QueueStatus::unknown, "unknown", false, std::nullopt);
}

QueueInspection PrintQueueMonitor::recentQueueInspection(const std::string& queueName) const {
    // Checked before the cache, so a printing status nobody has confirmed is rechecked live
    // instead of refusing the phone.
    if (auto live = liveVerdictOnUnconfirmedPrinting(queueName)) return std::move(*live);
    // The cache is used only when its entry is younger than readinessStatusMaxAge. An unknown
    // entry counts as missing.
    const std::optional<QueueStatus> cached = cachedState_->recentStatus(queueName, readinessStatusMaxAge, now_());
    if (cached && *cached != QueueStatus::unknown) return withMessage(queueInspection(*cached));
    return currentQueueInspection(queueName, std::nullopt);
}

void PrintQueueMonitor::confirmUnconfirmedPrinting(const std::string& queueName) const {
    // The verdict is discarded; the call matters because it records the live status in the cache.
    liveVerdictOnUnconfirmedPrinting(queueName);
}

void PrintQueueMonitor::noteBridgeJobFinished(const std::string& queueName) const {
    // After a bridge job ends, the queue's printing status is marked unconfirmed, so the next
    // readiness check rechecks it live.
    cachedState_->markPrintingUnconfirmed(queueName);
}

std::optional<QueueInspection> PrintQueueMonitor::liveVerdictOnUnconfirmedPrinting(const std::string& queueName) const {
    // A printing that no scan or live inspection has seen (the bridge raised it at acceptance, or the
    // bridge's job on the queue has ended since) must not turn phones away once CUPS is done.
    if (!cachedState_->isPrintingUnconfirmed(queueName)) return std::nullopt;
    // A claim made within unconfirmedPrintingRecheckInterval fails, and the caller falls back to
    // the cache.
    if (!cachedState_->claimLiveInspection(queueName, unconfirmedPrintingRecheckInterval, now_())) return std::nullopt;
    QueueInspection live = currentQueueInspection(queueName, std::nullopt);
    // Storing the live status lets the calls that follow within the interval reuse it from the
    // cache.
    cachedState_->recordLiveStatus(queueName, live.status);
    return live;
}

void PrintQueueMonitor::assertQueueReadyForSubmit(const std::string& queueName) const {
    const QueueInspection inspection = recentQueueInspection(queueName);
    // Recorded before the check, so refused submissions also leave an inspection event.
    support_.recordQueueInspection("submission_queue_inspection", queueName, std::nullopt, std::nullopt, inspection);
    // Only idle passes. Every other status, including unknown, throws the matching refusal.
    if (inspection.status != QueueStatus::idle) throw readinessRefusal(inspection);
}

} // namespace zephrin

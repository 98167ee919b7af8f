/*
 * Keeps one status map that each scan replaces whole, while job acceptance, finished jobs and live
 * inspections adjust single queues between scans. Two side records track which printing statuses
 * are unconfirmed and when each queue's live inspection was last claimed. claimLiveInspection
 * limits how often a queue is checked live, and recordLiveStatus settles the queue and clears its
 * unconfirmed mark. Every member holds the one lock for its whole body. The label functions and
 * the message mapper use only their arguments.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace zephrin {

namespace {

constexpr std::string_view genericProfile = "generic";

// True when the text contains any of the keywords.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> keywords) {
    // This is a plain byte substring search, so callers lower-case the text first; "laser" also
    // matches inside "laserjet".
    return std::any_of(keywords.begin(), keywords.end(), [&text](std::string_view keyword) { return text.find(keyword) != std::string::npos; });
}

} // namespace

CachedBridgeState::CachedBridgeState(const std::vector<BridgeQueue>& queues) {
    MutexLock lock(mutex_);
    // emplace keeps the first of duplicate queue names; lastScanAt_ stays empty, so recentStatus
    // answers none until the first update.
    for (const BridgeQueue& queue : queues) queueStatuses_.emplace(queue.queueName, QueueStatus::unknown);
}

void CachedBridgeState::update(std::map<std::string, QueueStatus> statuses, TimePoint at) {
    MutexLock lock(mutex_);
    queueStatuses_ = std::move(statuses);
    lastScanAt_ = at;
    // The new scan's statuses count as confirmed. Live inspection claims are kept, so the interval
    // still limits live checks across scans.
    unconfirmedPrinting_.clear();
}

void CachedBridgeState::raiseToPrinting(const std::string& queueName) {
    MutexLock lock(mutex_);
    const auto found = queueStatuses_.find(queueName);
    if (found == queueStatuses_.end()) {
        queueStatuses_.emplace(queueName, QueueStatus::printing);
    } else if (found->second == QueueStatus::idle || found->second == QueueStatus::unknown) {
        found->second = QueueStatus::printing;
    } else {
        // Any other status, including one already printing, is kept; returning here also leaves
        // the unconfirmed mark and the inspection claim untouched.
        return;
    }
    // Something new happened on the queue: its next live inspection need not wait for the interval.
    unconfirmedPrinting_.insert(queueName);
    // Erasing the claim, rather than restamping it, is what lets try_emplace in
    // claimLiveInspection treat the next call as a first claim.
    liveInspectionClaims_.erase(queueName);
}

void CachedBridgeState::markPrintingUnconfirmed(const std::string& queueName) {
    MutexLock lock(mutex_);
    const auto found = queueStatuses_.find(queueName);
    if (found == queueStatuses_.end() || found->second != QueueStatus::printing) return;
    // insert reports true only for a new mark, so a repeated call on an already unconfirmed queue
    // keeps its claim and still waits out the interval.
    if (unconfirmedPrinting_.insert(queueName).second) liveInspectionClaims_.erase(queueName);
}

bool CachedBridgeState::isPrintingUnconfirmed(const std::string& queueName) const {
    MutexLock lock(mutex_);
    return unconfirmedPrinting_.contains(queueName);
}

bool CachedBridgeState::claimLiveInspection(const std::string& queueName, std::chrono::duration<double> interval, TimePoint now) {
    MutexLock lock(mutex_);
    const auto [claim, isFirst] = liveInspectionClaims_.try_emplace(queueName, now);
    if (isFirst) return true;
    // Example: interval 5 s and claim at 10 s; now 12 s is refused, now 15 s is granted and
    // restamped. A now earlier than the stamp also grants, so a clock moved back cannot lock a
    // queue out.
    if (now >= claim->second && now - claim->second < interval) return false;
    claim->second = now;
    return true;
}

void CachedBridgeState::recordLiveStatus(const std::string& queueName, QueueStatus status) {
    MutexLock lock(mutex_);
    // insert_or_assign also adds a queue the last scan did not report; lastScanAt_ is untouched,
    // so recentStatus still ages by the scan.
    queueStatuses_.insert_or_assign(queueName, status);
    unconfirmedPrinting_.erase(queueName);
}

std::optional<QueueStatus> CachedBridgeState::recentStatus(const std::string& queueName, std::chrono::duration<double> maxAge,
                                                           TimePoint now) const {
    MutexLock lock(mutex_);
    // Age runs from the last scan only, not from raises or live records. Example: maxAge 30 s and
    // scan at 100 s; now 130 s answers, 131 s answers none. A scan stamped in the future gives a
    // negative age and passes.
    if (!lastScanAt_ || now - *lastScanAt_ > maxAge) return std::nullopt;
    const auto found = queueStatuses_.find(queueName);
    if (found == queueStatuses_.end()) return std::nullopt;
    return found->second;
}

std::vector<BridgeQueue> CachedBridgeState::discoverableQueues(const std::vector<BridgeQueue>& queues) const {
    MutexLock lock(mutex_);
    std::vector<BridgeQueue> discoverable;
    for (const BridgeQueue& queue : queues) {
        const auto found = queueStatuses_.find(queue.queueName);
        // A queue missing from the map is left out, like an unknown one.
        if (found != queueStatuses_.end() && (found->second == QueueStatus::idle || found->second == QueueStatus::printing))
            discoverable.push_back(queue);
    }
    return discoverable;
}

std::vector<CachedBridgeQueueStatusSnapshot> CachedBridgeState::snapshotQueues(const std::vector<BridgeQueue>& queues,
                                                                               const std::set<std::string>& activeQueueNames) const {
    // The copy is sorted before the lock is taken, which keeps the name comparisons out of the
    // critical section.
    std::vector<BridgeQueue> sorted = queues;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BridgeQueue& a, const BridgeQueue& b) { return localizedStandardLess(a.displayName, b.displayName); });
    MutexLock lock(mutex_);
    std::vector<CachedBridgeQueueStatusSnapshot> rows;
    rows.reserve(sorted.size());
    for (const BridgeQueue& queue : sorted) {
        const auto found = queueStatuses_.find(queue.queueName);
        QueueStatus status = found == queueStatuses_.end() ? QueueStatus::unknown : found->second;
        // Only unknown and idle are lifted, and only in the row; queueStatuses_ itself is not
        // changed.
        if (activeQueueNames.count(queue.queueName) > 0 && (status == QueueStatus::unknown || status == QueueStatus::idle))
            status = QueueStatus::printing;
        rows.push_back(CachedBridgeQueueStatusSnapshot{queue.queueName, queue.displayName, queue.modelName, status,
                                                       std::string(genericProfile), printerTypeLabel(queue),
                                                       connectionLabel(queue.deviceURI)});
    }
    return rows;
}

std::map<std::string, QueueStatus> CachedBridgeState::statuses() const {
    MutexLock lock(mutex_);
    return queueStatuses_;
}

std::optional<CachedBridgeState::TimePoint> CachedBridgeState::lastScanAt() const {
    MutexLock lock(mutex_);
    return lastScanAt_;
}

std::string printerTypeLabel(const BridgeQueue& queue) {
    // The four parts are searched as one text and the lists are tried laser first. Example: "Canon
    // SELPHY CP1300" hits "selphy" in the dye-sublimation list before "canon" in the inkjet list.
    const std::string text =
        lowercased(queue.queueName + " " + queue.displayName + " " + queue.modelName + " " + queue.deviceURI.value_or(""));
    if (containsAny(text, {"laserjet", "laser", "mfp m", "激光"})) return "激光打印机";
    if (containsAny(text, {"selphy", "dnp", "hiti", "mitsubishi", "shinko", "dye", "sublimation", "cp1300", "cp1500", "热升华"}))
        return "热升华打印机";
    if (containsAny(text, {"deskjet", "inkjet", "pixma", "ecotank", "epson", "canon", "l805", "l8050", "l8058", "喷墨"}))
        return "喷墨打印机";
    return "打印机";
}

std::string connectionLabel(const std::optional<std::string>& deviceURI) {
    if (!deviceURI) return "未知连接";
    const std::string address = lowercased(trimmingWhitespaceAndNewlines(*deviceURI));
    if (address.empty()) return "未知连接";
    if (address.starts_with("usb://")) return "USB 连接";
    for (const std::string_view scheme : {"dnssd://", "ipp://", "ipps://", "socket://", "lpd://", "http://", "https://"})
        if (address.starts_with(scheme)) return "网络连接";
    return "未知连接";
}

std::string_view QueueInspectionMessageMapper::message(QueueInspectionMessageKey key) {
    switch (key) {
    case QueueInspectionMessageKey::mediaEmpty: return "打印机缺纸，请放入对应纸张后会自动恢复打印。";
    case QueueInspectionMessageKey::mediaJam: return "打印机卡纸，请处理后会自动恢复打印。";
    case QueueInspectionMessageKey::doorOpen: return "打印机舱门未关闭，请检查设备后会自动恢复打印。";
    case QueueInspectionMessageKey::paused: return "打印机已暂停，请在打印机或 Mac 上恢复后会自动继续跟踪。";
    case QueueInspectionMessageKey::stopped: return "打印机已停止处理任务，请在打印机或 Mac 上恢复后会自动继续跟踪。";
    case QueueInspectionMessageKey::legacyOffline: return "打印机当前离线，请检查电源和连接。";
    case QueueInspectionMessageKey::offline: return "Mac 当前连接不到打印机，请检查打印机电源、USB 或网络连接。";
    case QueueInspectionMessageKey::connectingToDevice: return "Mac 正在连接打印机，但设备暂时没有响应。请检查打印机电源、USB 或网络连接。";
    case QueueInspectionMessageKey::searching: return "Mac 正在查找打印机，任务仍在队列中等待。";
    case QueueInspectionMessageKey::queueNotFound: return "Mac 上未找到这台打印机队列，请重新选择打印机。";
    case QueueInspectionMessageKey::unavailableStatus: return "Lumeko助手暂时无法读取 Mac 打印队列状态。";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "";
}

} // namespace zephrin

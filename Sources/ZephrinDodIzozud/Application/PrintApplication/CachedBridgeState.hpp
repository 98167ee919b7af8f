// The status of every print queue as the last queue scan judged it, so request paths can read queue
// states without asking CUPS: the readiness gate takes a recent status, the local printer list one row
// per queue with its type and connection labels, the advertisement the queues that can print now. The
// scan replaces the whole map; acceptance raises one queue to printing, and a live inspection settles
// one queue. A printing that the bridge raised itself, or that may have ended with a job the bridge saw
// finish, is unconfirmed: the request paths check it live before it refuses anyone. Safe to share
// across threads: one lock guards the statuses, held for each whole operation and never while anything
// else is called.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueInspectionMessageKey.hpp"
#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// One row of the local printer list.
struct CachedBridgeQueueStatusSnapshot {
    std::string queueName;
    std::string displayName;
    std::string modelName;
    QueueStatus status = QueueStatus::unknown;
    std::string profile;            // always "generic"
    std::string printerType;        // printerTypeLabel
    std::string connectionMethod;   // connectionLabel

    friend bool operator==(const CachedBridgeQueueStatusSnapshot&, const CachedBridgeQueueStatusSnapshot&) = default;
};

class CachedBridgeState {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Every queue unknown; no scan yet (the last scan lies in the distant past).
    explicit CachedBridgeState(const std::vector<BridgeQueue>& queues);
    CachedBridgeState(const CachedBridgeState&) = delete;
    CachedBridgeState& operator=(const CachedBridgeState&) = delete;

    // Replaces the statuses with exactly these (a queue missing from them has none afterwards) and
    // stamps the scan time at.
    void update(std::map<std::string, QueueStatus> statuses, TimePoint at) ZEPHRIN_EXCLUDES(mutex_);

    // Raises one queue to printing when it is idle, unknown or has no status: its job was just accepted.
    // A printing raised here is unconfirmed, and the queue's next live inspection may come at once.
    // The scan time is kept, so the next scan decides again.
    void raiseToPrinting(const std::string& queueName) ZEPHRIN_EXCLUDES(mutex_);

    // Marks the queue's printing unconfirmed, when it is printing: a job of the bridge's on it just
    // finished, so the printing may be over too. A printing that becomes unconfirmed here may be
    // inspected live at once.
    void markPrintingUnconfirmed(const std::string& queueName) ZEPHRIN_EXCLUDES(mutex_);

    // Whether the queue's status is a printing not yet confirmed by a scan or a live inspection.
    bool isPrintingUnconfirmed(const std::string& queueName) const ZEPHRIN_EXCLUDES(mutex_);

    // Claims the one live inspection of the queue allowed per interval: true, and the claim stamped at
    // now, when none was claimed within interval before now (or since the queue's last raise or newly
    // unconfirmed printing); false otherwise.
    bool claimLiveInspection(const std::string& queueName, std::chrono::duration<double> interval, TimePoint now)
        ZEPHRIN_EXCLUDES(mutex_);

    // Stores a live inspection's verdict on one queue, confirmed, until the next scan. The scan time is kept.
    void recordLiveStatus(const std::string& queueName, QueueStatus status) ZEPHRIN_EXCLUDES(mutex_);

    // The queue's status when the last scan is at most maxAge old at now; none otherwise, before the
    // first scan, or when the queue has no status.
    std::optional<QueueStatus> recentStatus(const std::string& queueName, std::chrono::duration<double> maxAge, TimePoint now) const
        ZEPHRIN_EXCLUDES(mutex_);

    // The queues, in the given order, whose status is idle or printing.
    std::vector<BridgeQueue> discoverableQueues(const std::vector<BridgeQueue>& queues) const ZEPHRIN_EXCLUDES(mutex_);

    // One row per queue, sorted by display name in the file browser's order (equal names keep their
    // order); a queue with jobs in progress shows printing where its status is unknown or idle.
    std::vector<CachedBridgeQueueStatusSnapshot> snapshotQueues(const std::vector<BridgeQueue>& queues,
                                                                const std::set<std::string>& activeQueueNames) const
        ZEPHRIN_EXCLUDES(mutex_);

    // The statuses and the time of the last scan (none before the first), for diagnostics and tests.
    std::map<std::string, QueueStatus> statuses() const ZEPHRIN_EXCLUDES(mutex_);
    std::optional<TimePoint> lastScanAt() const ZEPHRIN_EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    std::map<std::string, QueueStatus> queueStatuses_ ZEPHRIN_GUARDED_BY(mutex_);
    std::optional<TimePoint> lastScanAt_ ZEPHRIN_GUARDED_BY(mutex_);
    std::set<std::string> unconfirmedPrinting_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<std::string, TimePoint> liveInspectionClaims_ ZEPHRIN_GUARDED_BY(mutex_);
};

// "激光打印机", "热升华打印机", "喷墨打印机" or "打印机", by keywords of the queue's names, model and
// device address (the dye-sublimation list is tried before the inkjet list).
std::string printerTypeLabel(const BridgeQueue& queue);

// "USB 连接", "网络连接" or "未知连接", by the scheme of the device address.
std::string connectionLabel(const std::optional<std::string>& deviceURI);

namespace QueueInspectionMessageMapper {
// The Chinese user text of a queue inspection message key.
std::string_view message(QueueInspectionMessageKey key);
} // namespace QueueInspectionMessageMapper

} // namespace zephrin

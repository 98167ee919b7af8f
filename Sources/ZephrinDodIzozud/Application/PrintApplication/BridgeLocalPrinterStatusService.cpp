/*
 * Builds the companion apps' printer list from the directory's ordered queues, the job tracker's
 * recently visible jobs, the cached scan state and this helper's printer-usage records, and drives
 * the two capability refreshes. The snapshot first has the monitor confirm unconfirmed printing on
 * each queue, so the rows come from up-to-date cached state. The background refresh posts one task
 * to the scan executor that rescans, then refreshes every listed queue. The single-queue refresh
 * checks the directory, refreshes that queue and picks its row from a new snapshot.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeLocalPrinterStatusService.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"

#include <set>

namespace zephrin {

BridgeLocalPrinterStatusService::BridgeLocalPrinterStatusService(Components components, std::string helperID)
    : components_(std::move(components)), helperID_(std::move(helperID)) {}

std::vector<PrintApplicationLocalPrinterStatusItem> BridgeLocalPrinterStatusService::localPrinterStatusSnapshot() const {
    const std::vector<BridgeQueue> queues = components_.directory->orderedQueues();
    // A printing the bridge raised itself, or one whose job has ended since, is checked live first.
    for (const BridgeQueue& queue : queues) components_.monitor->confirmUnconfirmedPrinting(queue.queueName);
    std::set<std::string> activeQueueNames;
    // A queue is active when any visible tracked job names it; the set collapses duplicates, so a
    // queue with three jobs is inserted once.
    for (const TrackedBridgeJob& job : components_.jobTracker->recentlyVisibleJobs()) activeQueueNames.insert(job.queueName);
    std::vector<PrintApplicationLocalPrinterStatusItem> items;
    for (CachedBridgeQueueStatusSnapshot& row : components_.cachedState->snapshotQueues(queues, activeQueueNames)) {
        // With no usage record for this helper and queue, the row's last-printed time stays empty.
        const auto usage = components_.printerUsageStore->usageRecord(helperID_, row.queueName);
        // The row's strings are moved out because the vector returned by snapshotQueues is a
        // temporary used only by this loop.
        items.push_back({std::move(row.queueName), std::move(row.displayName), std::move(row.modelName), row.status, std::move(row.profile),
                         std::move(row.printerType), std::move(row.connectionMethod), usage ? usage->lastPrintedAt : std::nullopt});
    }
    return items;
}

void BridgeLocalPrinterStatusService::scheduleBackgroundPrinterAndCapabilityRefresh() {
    components_.scanQueue->post([weakSelf = weak_from_this()] {
        // If the service is destroyed before the executor runs the task, the lock fails and the
        // task returns without scanning.
        const auto self = weakSelf.lock();
        if (!self) return;
        // The rescan runs before the snapshot, so the capability refresh covers the queues the
        // fresh scan found.
        self->components_.monitor->refreshQueueCache();
        for (const PrintApplicationLocalPrinterStatusItem& item : self->localPrinterStatusSnapshot())
            self->components_.ticketResolver->refreshCapabilityAndTicketCache(item.queueName);
    });
}

PrintApplicationLocalPrinterStatusItem BridgeLocalPrinterStatusService::refreshPrinterCapabilityAndTicketCache(const std::string& queueName) const {
    // Checking the directory first means an unknown queue throws before any capability work is
    // done.
    if (!components_.directory->queue(queueName)) throw PrintApplicationError::queueNotFound(queueName);
    components_.ticketResolver->refreshCapabilityAndTicketCache(queueName);
    // A whole snapshot is built and only the matching row is kept; moving it out is fine because
    // the vector is a temporary.
    for (PrintApplicationLocalPrinterStatusItem& item : localPrinterStatusSnapshot())
        if (item.queueName == queueName) return std::move(item);
    // This is reached when the queue leaves the list between the directory check and the snapshot.
    throw PrintApplicationError::queueNotFound(queueName);
}

} // namespace zephrin

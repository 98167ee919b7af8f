// The companion apps' printer list and its refreshes, behind the loopback-only local-control routes:
// one row per queue with the status of the last scan (printing while the queue has a visible job; a
// printing not yet confirmed is inspected live first, at most once a second per queue),
// its labels and when the bridge last printed on it; a background rescan of the queues with a forced
// capability refresh of each; and the forced capability refresh of one printer.
//
// Holds only shared components; safe from any thread. The background refresh runs on the serial scan
// executor, so it never overlaps a periodic scan; its task holds the service weakly and does nothing
// once it is gone. Create it with std::make_shared.
#pragma once

#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationLocalPrinterStatusItem.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationPrinterUsageStoring.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zephrin {

class BridgeLocalPrinterStatusService : public std::enable_shared_from_this<BridgeLocalPrinterStatusService> {
public:
    struct Components {
        std::shared_ptr<BridgeQueueDirectory> directory;
        std::shared_ptr<BridgeJobTracker> jobTracker;
        std::shared_ptr<CachedBridgeState> cachedState;
        std::shared_ptr<const PrintApplicationPrinterUsageStoring> printerUsageStore;
        std::shared_ptr<PrintQueueMonitor> monitor;
        std::shared_ptr<const BridgeTicketResolver> ticketResolver;
        // The scan executor "ZephrinDodIzozud.Scanner", shared with the periodic scan.
        std::shared_ptr<SerialExecutor> scanQueue;
    };

    // helperID selects this bridge's printer-usage records. Requires: every component is not null.
    BridgeLocalPrinterStatusService(Components components, std::string helperID);

    // One row per queue, sorted by display name in the file browser's order. Never fails.
    std::vector<PrintApplicationLocalPrinterStatusItem> localPrinterStatusSnapshot() const;

    // Queues on the scan executor, and returns at once: one queue scan, then the forced capability
    // refresh (and validation rebuild) of every listed queue in turn.
    void scheduleBackgroundPrinterAndCapabilityRefresh();

    // The forced capability refresh of one queue on the calling thread (no rescan), then its row.
    // Throws PrintApplicationError queueNotFound for a queue the directory does not hold, before any
    // capability work, or that is gone from the list afterwards.
    PrintApplicationLocalPrinterStatusItem refreshPrinterCapabilityAndTicketCache(const std::string& queueName) const;

private:
    const Components components_;
    const std::string helperID_;
};

} // namespace zephrin

// Composes the capability document for one request: the queue's snapshot from the snapshot cache, its
// names from the queue directory, the summary, controls and evidence through the payload mapper and,
// for a quality intent, the bridge ticket derived from the intent alone (no overrides, no placement,
// no readiness check, no CUPS validation). Only the snapshot is cached; the document is built afresh.
// Never fails. Holds only shared components; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilitySnapshotCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQueueDirectory.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityPayload.hpp"

#include <memory>
#include <string>

namespace zephrin {

class PrintQualityCapabilityComposer {
public:
    // Requires: every pointer is not null.
    PrintQualityCapabilityComposer(std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots,
                                   std::shared_ptr<BridgeQueueDirectory> directory, std::shared_ptr<BridgeTicketShaper> shaper);

    // The document: "ok", schema version 2, the query's queue with the directory's names (the queue
    // name and no model when the directory lacks it), the snapshot's times and cache status, its
    // summary (with the driver options when asked for), controls and evidence, and the resolved part
    // when the query carries an intent.
    PrintQualityCapabilityPayload qualityCapability(const PrintQualityCapabilityQuery& query) const;

    // What the service would do with the intent on the queue: the bridge ticket's options and their
    // labels, the expert controls, and the ticket's mapping source, borderless outcome, fallback
    // reason, strategy and borderless scaling factor.
    PrintQualityResolvedPayload resolvedQualityPayload(const std::string& queueName, const PrinterCapabilitySnapshot& snapshot,
                                                       const PrintQualityIntent& intent) const;

private:
    std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots_;
    std::shared_ptr<BridgeQueueDirectory> directory_;
    std::shared_ptr<BridgeTicketShaper> shaper_;
};

} // namespace zephrin

/*
 * Builds the bridge service and its components. The constructor sets up the eager parts: the
 * configuration, clock, CUPS client, the serial queues for logs, scans and publishing, pairing,
 * and a queue directory and cached state seeded from the same queue list. Every other component is
 * built lazily, once, on first read. The closures these components keep reach the service through
 * weak references, so once the service is gone they answer empty or zero instead of keeping it
 * alive. Log lines are written on the serial log queue in posting order.
 */
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinBridgeShared/Support/TextJoining.hpp"

#include "ZephrinDodIzozud/Bootstrap/InfrastructureLogFormatter.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairedDeviceRecordFileStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingCodeGenerator.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingTokenIssuer.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <algorithm>

namespace zephrin {
namespace {

// Has the serial log queue write line. Bytes that are not UTF-8 (a queue name, a phone's header)
// become U+FFFD here, whichever formatter made the line, so the log stays text.
void postLogLine(SerialQueue& logQueue, const std::function<void(std::string_view)>& write, std::string line) {
    // The line is moved into the posted task and the writer is copied, so the task needs nothing
    // from the caller. UTF-8 repair happens when the queue runs the task.
    logQueue.post([write, line = std::move(line)] { write(LogLineText::validUTF8(line)); });
}

} // namespace

std::shared_ptr<BridgePrinterService> BridgePrinterService::make(BridgeConfig config, std::vector<BridgeQueue> queues, std::string helperID,
                                                                 BridgeServiceEnvironment environment) {
    // The service must be owned by std::make_shared: the lazy builders below use weak_from_this,
    // which gives an empty weak pointer for an object no shared_ptr owns.
    return std::make_shared<BridgePrinterService>(ConstructionToken{}, std::move(config), std::move(queues), std::move(helperID),
                                                  std::move(environment));
}

// startedAt_ and pairingApplication_ read environment_, so environment_ must be initialized before
// them. The queue list is copied into both the directory and the cached state, so both start from
// the same queues.
BridgePrinterService::BridgePrinterService(ConstructionToken, BridgeConfig config, std::vector<BridgeQueue> queues, std::string helperID,
                                           BridgeServiceEnvironment environment)
    : config_(std::move(config)),
      environment_(std::move(environment)),
      availabilityChecker_(PhysicalPrinterEvidenceScanBudget{}, InfrastructureSupport::noop()),
      cupsClient_(std::make_shared<const ZRCUPSClient>()),
      printApplicationRuntime_{environment_.now, PrintApplicationRuntime::system().makeID},
      logQueue_(std::make_shared<SerialQueue>(std::string(logQueueLabel))),
      scanQueue_(std::make_shared<SerialQueue>(std::string(scanQueueLabel))),
      publisherQueue_(std::make_shared<SerialQueue>(std::string(publisherQueueLabel))),
      bonjourServicePublisher_(std::make_shared<NetServiceBonjourServicePublisher>(InfrastructureSupport::noop())),
      rasterRenderPlugin_(std::make_shared<const PWGRasterRenderPlugin>()),
      helperID_(std::move(helperID)),
      startedAt_(environment_.now()),
      pairingApplication_(makePairingApplication()),
      queueDirectory_(std::make_shared<BridgeQueueDirectory>(queues)),
      cachedState_(std::make_shared<CachedBridgeState>(queues)),
      ticketValidationCache_(std::make_shared<BridgeTicketValidationCache>(std::chrono::seconds(300), 10)),
      listeningPort_(config_.port) {}

BridgePrinterService::~BridgePrinterService() = default;

InfrastructureSupport BridgePrinterService::makeStateFileSupport() const {
    // The writer holds the log queue by shared pointer and a copy of the output function, so
    // state-file lines take their place in the one ordered log.
    auto writeLine = [logQueue = logQueue_, write = environment_.writeOutputLine](std::string line) {
        postLogLine(*logQueue, write, std::move(line));
    };
    return InfrastructureLogFormatter::lineWritingSupport(std::move(writeLine));
}

std::shared_ptr<PairingApplicationService> BridgePrinterService::makePairingApplication() const {
    // The store's failures (a corrupt list set aside, a write refused) each become a line: they
    // decide whether phones can get in.
    auto store = std::make_shared<SystemPairedDeviceRecordFileStore>(SystemPairedDeviceRecordFileStore::defaultFolder(environment_.directories),
                                                                     makeStateFileSupport());
    // Pairing uses the production policy, the environment's clock and a no-op audit sink, so the
    // pairing service writes no audit lines.
    return std::make_shared<PairingApplicationService>(std::make_shared<const SystemPairingTokenIssuer>(),
                                                       std::make_shared<const SystemPairingCodeGenerator>(),
                                                       PairingApplicationPolicy::production(),
                                                       std::make_shared<PairedDeviceRegistry>(std::move(store)), PairingAuditSink::noop(),
                                                       environment_.now);
}

void BridgePrinterService::logAsync(std::string line) { postLogLine(*logQueue_, environment_.writeOutputLine, std::move(line)); }

void BridgePrinterService::updateQueueDirectory(std::vector<BridgeQueue> queues) { queueDirectory_->replace(std::move(queues)); }

// Duplicate display names are kept. For example, "alpha" and "Zeta" give "Zeta, alpha", because
// uppercase letters sort before lowercase ones by byte.
std::string BridgePrinterService::publishedQueuesText(const std::map<std::string, BridgeQueue>& queuesByName) {
    std::vector<std::string> names;
    for (const auto& entry : queuesByName) names.push_back(entry.second.displayName);
    // Byte order of UTF-8 is the order of the characters' codes.
    std::sort(names.begin(), names.end());
    return joined(names, ", ");
}

// Each call makes a new resolver with a new CUPS client. Its support is the no-op one, so its
// failures write no lines.
std::unique_ptr<QueueResolver> BridgePrinterService::makeQueueResolver() {
    const InfrastructureSupport& support = InfrastructureSupport::noop();
    return std::make_unique<QueueResolver>(CUPSQueueQueries::of(std::make_shared<const ZRCUPSClient>()),
                                           PhysicalPrinterEvidenceCollector::standard(support), support);
}

const std::shared_ptr<CUPSQueueEvidenceAdapter>& BridgePrinterService::cupsQueueEvidence() {
    // Built once over the service's shared CUPS client; later reads return the same adapter.
    return cupsQueueEvidence_.get([this] {
        const InfrastructureSupport& support = InfrastructureSupport::noop();
        return std::make_shared<CUPSQueueEvidenceAdapter>(CUPSQueueQueries::of(cupsClient_), PhysicalPrinterEvidenceCollector::standard(support),
                                                          support);
    });
}

const std::shared_ptr<CUPSPrintSystemAdapter>& BridgePrinterService::cupsPrintSystem() {
    return cupsPrintSystem_.get([this] {
        // Every call lists the queues afresh with a resolver of its own; once the service is gone
        // there is nothing left to offer.
        auto resolveQueues = [weak = weak_from_this()]() -> std::vector<PrintSystemQueueIdentity> {
            const auto service = weak.lock();
            // An empty list once the service is gone.
            if (!service) return {};
            std::vector<PrintSystemQueueIdentity> identities;
            // The resolved queues are temporaries, so their fields are moved into the identities
            // rather than copied.
            for (BridgeQueue& queue : makeQueueResolver()->resolveQueues(service->config_))
                identities.push_back({std::move(queue.queueName), std::move(queue.displayName), std::move(queue.modelName),
                                      std::move(queue.deviceURI)});
            return identities;
        };
        return std::make_shared<CUPSPrintSystemAdapter>(cupsClient_, std::move(resolveQueues));
    });
}

const std::shared_ptr<PrintApplicationSupport>& BridgePrinterService::printApplicationSupport() {
    // The support made by makePrintApplicationSupport is kept in one shared slot. The shaper and
    // the monitor below get copies of it.
    return printApplicationSupport_.get([this] { return std::make_shared<PrintApplicationSupport>(makePrintApplicationSupport()); });
}

const std::shared_ptr<PrintApplicationQueueRefreshPort>& BridgePrinterService::queueRefreshPort() {
    return queueRefreshPort_.get([this] { return std::make_shared<PrintApplicationQueueRefreshPort>(makeQueueRefreshPort()); });
}

const std::shared_ptr<BridgeTicketShaper>& BridgePrinterService::ticketShaper() {
    // Reading cupsPrintSystem() here builds that slot too if needed. Each slot has its own
    // once-flag, so one build may trigger another.
    return ticketShaper_.get(
        [this] { return std::make_shared<BridgeTicketShaper>(cupsPrintSystem(), PrintQueuePPDReader::system(), *printApplicationSupport()); });
}

const std::shared_ptr<BridgeQualityCapabilitySnapshotCache>& BridgePrinterService::capabilitySnapshotCache() {
    return capabilitySnapshotCache_.get([this] {
        // The shaper is reached through the service on every read, never held by the cache.
        auto optionDefinitions = [weak = weak_from_this()](const std::string& queueName) -> PrintQualityOptionDefinitions {
            const auto service = weak.lock();
            // No option definitions once the service is gone.
            if (!service) return {};
            return service->ticketShaper()->cupsOptionDefinitions(queueName);
        };
        return std::make_shared<BridgeQualityCapabilitySnapshotCache>(printApplicationRuntime_.now, std::move(optionDefinitions),
                                                                      ticketValidationCache_);
    });
}

const std::shared_ptr<PrintQueueMonitor>& BridgePrinterService::printQueueMonitor() {
    return printQueueMonitor_.get([this] {
        // The monitor shares the directory, cached state and scan queue with the service, and gets
        // copies of the refresh port and support. Statuses it stores in the cached state are what
        // discoverableQueues filters on below.
        return std::make_shared<PrintQueueMonitor>(queueDirectory_, cachedState_, PrintQueueEvidencePort::of(cupsQueueEvidence()),
                                                   *queueRefreshPort(), scanQueue_, printApplicationRuntime_.now,
                                                   *printApplicationSupport());
    });
}

const std::shared_ptr<LocalDiscoveryComposition>& BridgePrinterService::localDiscovery() {
    return localDiscovery_.get([this] {
        const std::weak_ptr<BridgePrinterService> weak = weak_from_this();
        LocalDiscoveryComposition::Dependencies dependencies;
        dependencies.bonjourServicePublisher = bonjourServicePublisher_;
        dependencies.publisherQueue = publisherQueue_;
        dependencies.discoverableQueues = [weak]() -> std::vector<BridgeQueue> {
            const auto service = weak.lock();
            if (!service) return {};
            // The queues to advertise come from the directory's order, filtered by the statuses
            // held in the cached state.
            return service->cachedState_->discoverableQueues(service->queueDirectory_->orderedQueues());
        };
        // The helper ID is copied into the closure, so no weak lock is needed for it.
        dependencies.helperID = [helperID = helperID_] { return helperID; };
        // The bound port, also when the system chose it: phones must find the port that answers.
        dependencies.port = [weak]() -> std::uint16_t {
            const auto service = weak.lock();
            // Zero once the service is gone.
            return service ? service->listeningPort() : 0;
        };
        dependencies.logAsync = [weak](std::string line) {
            // Lines are dropped once the service is gone.
            if (const auto service = weak.lock()) service->logAsync(std::move(line));
        };
        dependencies.clock = environment_.now;
        return std::make_shared<LocalDiscoveryComposition>(std::move(dependencies));
    });
}

} // namespace zephrin

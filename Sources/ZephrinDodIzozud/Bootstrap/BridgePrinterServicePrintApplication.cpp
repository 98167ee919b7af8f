// The print application's side of the composition: its use cases and their components, the facade
// over them, its production support and the callbacks of the periodic queue scan.
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Bootstrap/PrintApplicationLogFormatter.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"

namespace zephrin {
namespace {

// A sink that formats each event into one line for the service's log while the service lives.
template <class Event>
std::function<void(const Event&)> lineSink(std::weak_ptr<BridgePrinterService> weak, std::string (*format)(const Event&)) {
    // The sink captures only a weak reference and a plain function pointer, so it never keeps the
    // service alive. An event that arrives after the service has ended is dropped without being
    // formatted.
    return [weak = std::move(weak), format](const Event& event) {
        if (const auto service = weak.lock()) service->logAsync(format(event));
    };
}

} // namespace

// The factory calls the other accessors, so the queue monitor, capability cache, ticket shaper and
// CUPS print system are built first if their slots are still empty. The resolver also gets the
// service's ticket validation cache, the per-job copies limit, the runtime and the support value.
const std::shared_ptr<BridgeTicketResolver>& BridgePrinterService::ticketResolver() {
    return ticketResolver_.get([this] {
        return std::make_shared<BridgeTicketResolver>(
            BridgeTicketResolver::Components{queueDirectory_, printQueueMonitor(), capabilitySnapshotCache(), ticketValidationCache_,
                                             ticketShaper(), cupsPrintSystem()},
            BridgeRuntimeConstants::maxCopiesPerJob(), printApplicationRuntime_, *printApplicationSupport());
    });
}

// This gets the capability snapshot cache, queue directory and ticket shaper through the same
// accessors the ticket resolver uses.
const std::shared_ptr<PrintQualityCapabilityComposer>& BridgePrinterService::qualityCapabilityComposer() {
    return qualityCapabilityComposer_.get(
        [this] { return std::make_shared<PrintQualityCapabilityComposer>(capabilitySnapshotCache(), queueDirectory_, ticketShaper()); });
}

const std::shared_ptr<BridgeImageBundleSubmissionInput>& BridgePrinterService::submissionInput() {
    return submissionInput_.get([this] {
        // The pairing service is the service's own for its whole life: holding it keeps no cycle.
        auto validateToken = [pairing = pairingApplication_](const std::optional<std::string>& token) { pairing->validateToken(token); };
        // The body and copies limits are the same runtime constants that the HTTP server and the
        // ticket resolver are given, so the input checks here match theirs.
        return std::make_shared<BridgeImageBundleSubmissionInput>(std::move(validateToken), BridgeRuntimeConstants::maxRequestBodyBytes(),
                                                                  BridgeRuntimeConstants::maxCopiesPerJob());
    });
}

const std::shared_ptr<PrintSubmissionStagingStore>& BridgePrinterService::submissionStaging() {
    return submissionStaging_.get([this] {
        // The job root is passed as a closure that captures the directories by value rather than
        // this, so the staging store can compute it without reaching back into the service. It
        // computes the same root the durable job store uses.
        return std::make_shared<PrintSubmissionStagingStore>(printApplicationRuntime_.now, printApplicationRuntime_.makeID,
                                                             [directories = environment_.directories] {
                                                                 return BridgeDurablePrintJobStore::defaultRootDirectory(directories);
                                                             },
                                                             environment_.temporaryDirectory);
    });
}

const std::shared_ptr<BridgeJobTracker>& BridgePrinterService::jobTracker() {
    return jobTracker_.get([this] {
        // The tracker's store lives at the default tracking file under the data folder. The
        // tracker applies the service visibility policy and reads the same runtime clock as the
        // other use cases.
        return std::make_shared<BridgeJobTracker>(
            std::make_shared<FileBackedBridgeJobTrackingStore>(FileBackedBridgeJobTrackingStore::defaultStorageURL(environment_.directories),
                                                               makeStateFileSupport()),
            BridgeJobVisibilityPolicy::service(), printApplicationRuntime_.now);
    });
}

const std::shared_ptr<BridgeDurablePrintJobStore>& BridgePrinterService::durablePrintJobStore() {
    return durablePrintJobStore_.get([this] {
        // The staging store's job root: a job's pages move from staging into its job folder there.
        return std::make_shared<BridgeDurablePrintJobStore>(
            [directories = environment_.directories] { return BridgeDurablePrintJobStore::defaultRootDirectory(directories); },
            printApplicationRuntime_.now, makeStateFileSupport());
    });
}

const std::shared_ptr<BridgeDurablePrintJobWorker>& BridgePrinterService::durablePrintJobWorker() {
    return durablePrintJobWorker_.get([this] {
        // The worker gets a SerialQueue made here and passed to nothing else. Its store, print
        // system and tracker come from the shared slots that the submission and status services
        // also read.
        return std::make_shared<BridgeDurablePrintJobWorker>(durablePrintJobStore(), cupsPrintSystem(), jobTracker(),
                                                             std::make_shared<SerialQueue>(std::string(BridgeDurablePrintJobWorker::queueLabel)));
    });
}

const std::shared_ptr<BridgeSpooledJobCompletion>& BridgePrinterService::spooledJobCompletion() {
    return spooledJobCompletion_.get([this] {
        // This uses the same store, tracker, print system and queue monitor accessors as the
        // worker.
        return std::make_shared<BridgeSpooledJobCompletion>(durablePrintJobStore(), cupsPrintSystem(), jobTracker(), printQueueMonitor(),
                                                            *printApplicationSupport());
    });
}

const std::shared_ptr<BridgeEndedJobSettlement>& BridgePrinterService::endedJobSettlement() {
    return endedJobSettlement_.get([this] {
        // Asking for the settlement also builds the spooled-job completion if its slot is empty,
        // because the settlement takes it as a component.
        return std::make_shared<BridgeEndedJobSettlement>(jobTracker(), durablePrintJobStore(), spooledJobCompletion(), cupsPrintSystem(),
                                                          *printApplicationSupport());
    });
}

const std::shared_ptr<FileBackedPrinterUsageStore>& BridgePrinterService::printerUsageStore() {
    return printerUsageStore_.get([this] {
        // Printer usage is kept in its own state file under the data folder, with its own
        // makeStateFileSupport() result.
        return std::make_shared<FileBackedPrinterUsageStore>(FileBackedPrinterUsageStore::defaultStorageURL(environment_.directories),
                                                             makeStateFileSupport());
    });
}

const std::shared_ptr<BridgeImageBundleSubmissionService>& BridgePrinterService::imageBundleSubmissions() {
    return imageBundleSubmissions_.get([this] {
        // This is the widest graph here: the first submission call builds every listed component,
        // including the worker and tracker. It shares the cached state and helper identifier with
        // the local printer status service.
        return std::make_shared<BridgeImageBundleSubmissionService>(
            BridgeImageBundleSubmissionService::Components{queueDirectory_, printQueueMonitor(), ticketResolver(), capabilitySnapshotCache(),
                                                           submissionInput(), submissionStaging(), durablePrintJobStore(),
                                                           durablePrintJobWorker(), jobTracker(), printerUsageStore(), cachedState_},
            helperID_, printApplicationRuntime_, *printApplicationSupport());
    });
}

const std::shared_ptr<BridgeJobStatusService>& BridgePrinterService::jobStatuses() {
    return jobStatuses_.get([this] {
        return std::make_shared<BridgeJobStatusService>(
            BridgeJobStatusService::Components{durablePrintJobStore(), durablePrintJobWorker(), cupsPrintSystem(), printQueueMonitor(),
                                               jobTracker()},
            printApplicationRuntime_, *printApplicationSupport());
    });
}

const std::shared_ptr<BridgeLocalPrinterStatusService>& BridgePrinterService::localPrinterStatus() {
    // This gets the scan queue that the pairing reload also uses, plus the same ticket resolver
    // and usage store as the submission path.
    return localPrinterStatus_.get([this] {
        return std::make_shared<BridgeLocalPrinterStatusService>(
            BridgeLocalPrinterStatusService::Components{queueDirectory_, jobTracker(), cachedState_, printerUsageStore(), printQueueMonitor(),
                                                        ticketResolver(), scanQueue_},
            helperID_);
    });
}

const std::shared_ptr<PrintApplicationService>& BridgePrinterService::printApplicationService() {
    // weak_from_this is empty unless the service is owned by a shared_ptr, so this must only be
    // called on a service made that way. The facade is handed only a weak reference.
    return printApplicationService_.get(
        [this] { return std::make_shared<PrintApplicationService>(PrintApplicationService::weaklyBound(weak_from_this())); });
}

void BridgePrinterService::validatePairingToken(const PrintApplicationRequestEnvelope& envelope) {
    // The header value, absent or present, goes straight to the pairing service, which alone
    // decides whether the token is accepted.
    pairingApplication_->validateToken(envelope.headerValue(BridgeAPIConstants::Header::bridgeToken));
}

// This and the facade methods below only delegate; the first call to each builds its use case
// through its accessor.
PrintSubmissionResult BridgePrinterService::submitImageBundle(const PrintImageBundleSubmissionCommand& command) {
    return imageBundleSubmissions()->submitImageBundle(command);
}

BridgeTicketValidation BridgePrinterService::validateTicket(const PrintTicketValidationCommand& command) {
    return ticketResolver()->validateTicket(command);
}

BridgeJobStatusSnapshot BridgePrinterService::jobStatus(const PrintJobStatusQuery& query) { return jobStatuses()->jobStatus(query); }

void BridgePrinterService::cancelJob(const PrintJobCancellationCommand& command) { jobStatuses()->cancelJob(command); }

PrintQualityCapabilityPayload BridgePrinterService::qualityCapability(const PrintQualityCapabilityQuery& query) {
    return qualityCapabilityComposer()->qualityCapability(query);
}

std::vector<PrintApplicationLocalPrinterStatusItem> BridgePrinterService::localPrinterStatusSnapshot() {
    return localPrinterStatus()->localPrinterStatusSnapshot();
}

void BridgePrinterService::scheduleBackgroundPrinterAndCapabilityRefresh() { localPrinterStatus()->scheduleBackgroundPrinterAndCapabilityRefresh(); }

PrintApplicationLocalPrinterStatusItem BridgePrinterService::refreshPrinterCapabilityAndTicketCache(const std::string& queueName) {
    return localPrinterStatus()->refreshPrinterCapabilityAndTicketCache(queueName);
}

PrintApplicationSupport BridgePrinterService::makePrintApplicationSupport() {
    // Each sink formats events with its own formatter (log, metric or audit line) and writes
    // through logAsync only while the service exists. The diagnostics object and the redaction
    // policy are made anew on each call.
    const std::weak_ptr<BridgePrinterService> weak = weak_from_this();
    return PrintApplicationSupport{{lineSink<PrintApplicationLogEvent>(weak, PrintApplicationLogFormatter::logLine)},
                                   {lineSink<PrintApplicationMetricsEvent>(weak, PrintApplicationLogFormatter::metricLine)},
                                   {lineSink<PrintApplicationAuditEvent>(weak, PrintApplicationLogFormatter::auditLine)},
                                   std::make_shared<PrintApplicationDiagnostics>(100),
                                   printApplicationRuntime_.now,
                                   PrintApplicationDiagnosticRedactionPolicy{80, 160}};
}


PrintApplicationQueueRefreshPort BridgePrinterService::makeQueueRefreshPort() {
    // Every callback of the port holds the service weakly. After the service ends, resolveQueues
    // yields an empty list and the other callbacks do nothing.
    const std::weak_ptr<BridgePrinterService> weak = weak_from_this();
    PrintApplicationQueueRefreshPort port;
    port.resolveQueues = [weak]() -> std::vector<BridgeQueue> {
        const auto service = weak.lock();
        if (!service) return {};
        std::vector<BridgeQueue> queues;
        // Each identity's four strings are moved into a BridgeQueue in field order: queue name,
        // display name, model name, then device URI.
        for (PrintSystemQueueIdentity& identity : service->cupsPrintSystem()->queueIdentities())
            queues.push_back({std::move(identity.queueName), std::move(identity.displayName), std::move(identity.modelName),
                              std::move(identity.deviceURI)});
        return queues;
    };
    port.updateQueueDirectory = [weak](const std::vector<BridgeQueue>& queues) {
        if (const auto service = weak.lock()) service->updateQueueDirectory(queues);
    };
    // Republishes only once start() has published, and only what changed.
    port.refreshLocalDiscoveryPublishing = [weak] {
        if (const auto service = weak.lock()) service->localDiscovery()->refreshLocalDiscoveryPublishing();
    };
    port.recordFailure = [weak](const std::string& description) {
        // A failure becomes one log line in the port's failureLine form rather than an exception.
        if (const auto service = weak.lock()) service->logAsync(PrintApplicationQueueRefreshPort::failureLine(description));
    };
    port.settleEndedJobs = [weak] {
        // Settling ended jobs builds the settlement on first use, and with it the spooled-job
        // completion.
        if (const auto service = weak.lock()) service->endedJobSettlement()->settleEndedJobs();
    };
    return port;
}

} // namespace zephrin

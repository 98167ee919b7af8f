// The bridge service's composition root: the one object, made by the process entry, that owns every
// component of the service for the life of the process. What every request or background task needs
// from the first moment is built with it (the CUPS client, the serial queues, the raster renderer,
// the pairing service with its first code, the queue directory, the cached queue state, the ticket
// validation cache); the rest is built on first use and then kept. start() puts it to work: HTTP
// server, queue scan, the durable jobs of an earlier run, banner.
//
// Thread safety: every operation may be called from any thread. Lazy components are built once
// (BridgeLazyComponent); the queue directory and every component guard their own state; standard-
// output lines go through the one serial log queue. Components that call back into the service
// hold it weakly, so nothing but its owner keeps it alive; create it with make().
#pragma once

#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeEndedJobSettlement.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobStatusService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeLocalPrinterStatusService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilitySnapshotCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQueueDirectory.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidationCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRuntime.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityComposer.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Configuration/BridgeConfig.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgeLazyComponent.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgeServiceEnvironment.hpp"
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalBonjourPublisher/NetServiceBonjourServicePublisher.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadCustodyStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueEvidenceAdapter.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueAvailabilityChecker.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedPrinterUsageStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PrintSubmissionStagingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolver.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskInteropCoordinator.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// A failure of start(): the listener could not be opened, or the pairing code to show could not be
// made. The process entry prints it as the "Listener failed: " line.
class BridgeServiceStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BridgePrinterService : public std::enable_shared_from_this<BridgePrinterService> {
public:
    static constexpr std::string_view scanQueueLabel = "ZephrinDodIzozud.Scanner";
    static constexpr std::string_view publisherQueueLabel = LocalDiscoveryComposition::publisherQueueLabel;
    static constexpr std::string_view logQueueLabel = "ZephrinDodIzozud.Log";
    static constexpr std::string_view listeningLinePrefix = "ZephrinDodIzozud listening on ";
    static constexpr std::string_view pairingCodeLinePrefix = "ZephrinDodIzozud pairing code: ";
    static constexpr std::string_view publishedQueuesLinePrefix = "Published queues: ";
    static constexpr std::string_view unavailableBody = "ZephrinDodIzozud service is unavailable.";

    // Builds the service over the first resolved queues and the helper identifier. Touches nothing
    // outside the process (no file, CUPS request or publication). Throws the code generator's error
    // when the first pairing code cannot be made.
    static std::shared_ptr<BridgePrinterService> make(BridgeConfig config, std::vector<BridgeQueue> queues, std::string helperID,
                                                      BridgeServiceEnvironment environment);
    ~BridgePrinterService();
    BridgePrinterService(const BridgePrinterService&) = delete;
    BridgePrinterService& operator=(const BridgePrinterService&) = delete;

    // Listens, starts the queue scan, prints the banner and blocks until the listener closes.
    // Throws BridgeServiceStartError when the listener cannot be opened or the code to show cannot
    // be made. Requires: called once.
    void start();

    // Queues line for standard output on the serial log queue and returns at once; lines appear
    // whole, in the order of the calls, each written out as soon as its turn comes, as UTF-8
    // (LogLineText::validUTF8).
    void logAsync(std::string line);

    // Replaces the queue directory (list and name map together).
    void updateQueueDirectory(std::vector<BridgeQueue> queues);

    // The display names of the queues, sorted by character code (not by locale), joined with ", ";
    // one name per queue, so equal display names appear as often as their queues.
    static std::string publishedQueuesText(const std::map<std::string, BridgeQueue>& queuesByName);

    // A queue resolver built as at process entry: a new CUPS client and the standard evidence
    // collector. The caller resolves with it once and drops it.
    static std::unique_ptr<QueueResolver> makeQueueResolver();

    const BridgeConfig& config() const { return config_; }
    const BridgeServiceEnvironment& environment() const { return environment_; }
    const std::string& helperID() const { return helperID_; }
    std::chrono::system_clock::time_point startedAt() const { return startedAt_; }
    const PrintApplicationRuntime& printApplicationRuntime() const { return printApplicationRuntime_; }
    const std::shared_ptr<const ZRCUPSClient>& cupsClient() const { return cupsClient_; }
    const std::shared_ptr<SerialQueue>& scanQueue() const { return scanQueue_; }
    const std::shared_ptr<PairingApplicationService>& pairingApplication() const { return pairingApplication_; }
    const std::shared_ptr<const PWGRasterRenderPlugin>& rasterRenderPlugin() const { return rasterRenderPlugin_; }
    const std::shared_ptr<BridgeQueueDirectory>& queueDirectory() const { return queueDirectory_; }
    const std::shared_ptr<CachedBridgeState>& cachedState() const { return cachedState_; }
    const std::shared_ptr<BridgeTicketValidationCache>& ticketValidationCache() const { return ticketValidationCache_; }
    // The port the server listens on: the configured one, or the one the system chose for 0; the
    // configured one before start().
    std::uint16_t listeningPort() const { return listeningPort_.load(); }

    // Lazy components: built on first read, the same one afterwards.
    const std::shared_ptr<CUPSQueueEvidenceAdapter>& cupsQueueEvidence();
    const std::shared_ptr<CUPSPrintSystemAdapter>& cupsPrintSystem();
    const std::shared_ptr<PrintApplicationSupport>& printApplicationSupport();
    const std::shared_ptr<PrintApplicationQueueRefreshPort>& queueRefreshPort();
    const std::shared_ptr<BridgeTicketShaper>& ticketShaper();
    const std::shared_ptr<BridgeQualityCapabilitySnapshotCache>& capabilitySnapshotCache();
    const std::shared_ptr<PrintQueueMonitor>& printQueueMonitor();
    const std::shared_ptr<BridgeTicketResolver>& ticketResolver();
    const std::shared_ptr<PrintQualityCapabilityComposer>& qualityCapabilityComposer();
    const std::shared_ptr<BridgeImageBundleSubmissionInput>& submissionInput();
    const std::shared_ptr<PrintSubmissionStagingStore>& submissionStaging();
    const std::shared_ptr<BridgeJobTracker>& jobTracker();
    const std::shared_ptr<BridgeDurablePrintJobStore>& durablePrintJobStore();
    const std::shared_ptr<BridgeDurablePrintJobWorker>& durablePrintJobWorker();
    const std::shared_ptr<BridgeSpooledJobCompletion>& spooledJobCompletion();
    const std::shared_ptr<BridgeEndedJobSettlement>& endedJobSettlement();
    const std::shared_ptr<FileBackedPrinterUsageStore>& printerUsageStore();
    const std::shared_ptr<BridgeImageBundleSubmissionService>& imageBundleSubmissions();
    const std::shared_ptr<BridgeJobStatusService>& jobStatuses();
    const std::shared_ptr<BridgeLocalPrinterStatusService>& localPrinterStatus();
    const std::shared_ptr<BridgePrintTaskUploadCustodyStore>& printTaskUploadCustody();
    const std::shared_ptr<const BridgePrintTaskInteropCoordinator>& printTaskInteropCoordinator();
    // The print application's facade: its nine operations reach the use cases below through the
    // service, held weakly.
    const std::shared_ptr<PrintApplicationService>& printApplicationService();
    const std::shared_ptr<BridgeAPIRequestRouter>& bridgeAPIRequestRouter();
    // The advertisement of the bridge and its printable queues, published on the publisher queue.
    const std::shared_ptr<LocalDiscoveryComposition>& localDiscovery();

    // The print application's use cases, as the facade calls them.
    void validatePairingToken(const PrintApplicationRequestEnvelope& envelope);
    PrintSubmissionResult submitImageBundle(const PrintImageBundleSubmissionCommand& command);
    BridgeTicketValidation validateTicket(const PrintTicketValidationCommand& command);
    BridgeJobStatusSnapshot jobStatus(const PrintJobStatusQuery& query);
    void cancelJob(const PrintJobCancellationCommand& command);
    PrintQualityCapabilityPayload qualityCapability(const PrintQualityCapabilityQuery& query);
    std::vector<PrintApplicationLocalPrinterStatusItem> localPrinterStatusSnapshot();
    void scheduleBackgroundPrinterAndCapabilityRefresh();
    PrintApplicationLocalPrinterStatusItem refreshPrinterCapabilityAndTicketCache(const std::string& queueName);

    // The production support of the print application: each log, metrics and audit event becomes
    // one line through logAsync while the service lives (dropped after), a ring of 100 diagnostic
    // events, the runtime's clock, and redaction limits of 80 and 160 characters.
    PrintApplicationSupport makePrintApplicationSupport();
    // The support of the stores that read state files (paired devices, durable job records, upload
    // custody records, recent jobs, printer usage): each event becomes one line on the log queue, so
    // a file that is skipped or set aside is named in the log; metrics and audit dropped. Needs only
    // the log queue, so the constructor may call it.
    InfrastructureSupport makeStateFileSupport() const;
    // The four callbacks of the periodic queue scan, each holding the service weakly.
    PrintApplicationQueueRefreshPort makeQueueRefreshPort();
    // The router's dependencies: every callback bound to the service's components, holding the
    // service weakly (failing with "Lumeko助手服务已停止。" or answering its fallback once it is
    // gone), except the raster renderer, which is held strongly.
    BridgeAPIRequestRouter::Dependencies makeBridgeAPIRequestRouterDependencies();
    // The router's production support: its events as sampled standard-output lines while the
    // service lives, and a diagnostics ring of 100 requests.
    BridgeAPIRequestRouter::Dependencies::Support makeBridgeAPISupport(const BridgeAPIConfiguration& configuration,
                                                                       const BridgeAPIAuthPolicy& authPolicy);

    // The HTTP reply for one request or reading error, answered by requestHandler while the service
    // lives and 503 once it is gone.
    static LocalHTTPResponseProvider makeResponseProvider(std::weak_ptr<BridgePrinterService> service,
                                                          std::function<HTTPResponse(const HTTPRequest&)> requestHandler);

    // The JSON error reply of a request whose reading failed (too large, timed out, malformed).
    static HTTPResponse readingErrorResponse(const std::exception_ptr& error);

private:
    struct ConstructionToken {};

public:
    // Use make(). Public only for std::make_shared.
    BridgePrinterService(ConstructionToken, BridgeConfig config, std::vector<BridgeQueue> queues, std::string helperID,
                         BridgeServiceEnvironment environment);

private:
    // The pairing service with its production policy, file store and first code.
    std::shared_ptr<PairingApplicationService> makePairingApplication() const;

    const BridgeConfig config_;
    const BridgeServiceEnvironment environment_;
    const QueueAvailabilityChecker availabilityChecker_;
    const std::shared_ptr<const ZRCUPSClient> cupsClient_;
    const PrintApplicationRuntime printApplicationRuntime_;
    // The log queue is made first and ends last: every other part may still log while it goes.
    const std::shared_ptr<SerialQueue> logQueue_;
    const std::shared_ptr<SerialQueue> scanQueue_;
    const std::shared_ptr<SerialQueue> publisherQueue_;
    const std::shared_ptr<NetServiceBonjourServicePublisher> bonjourServicePublisher_;
    const std::shared_ptr<const PWGRasterRenderPlugin> rasterRenderPlugin_;
    const std::string helperID_;
    const std::chrono::system_clock::time_point startedAt_;
    const std::shared_ptr<PairingApplicationService> pairingApplication_;
    const std::shared_ptr<BridgeQueueDirectory> queueDirectory_;
    const std::shared_ptr<CachedBridgeState> cachedState_;
    const std::shared_ptr<BridgeTicketValidationCache> ticketValidationCache_;

    BridgeLazyComponent<CUPSQueueEvidenceAdapter> cupsQueueEvidence_;
    BridgeLazyComponent<CUPSPrintSystemAdapter> cupsPrintSystem_;
    BridgeLazyComponent<PrintApplicationSupport> printApplicationSupport_;
    BridgeLazyComponent<PrintApplicationQueueRefreshPort> queueRefreshPort_;
    BridgeLazyComponent<BridgeTicketShaper> ticketShaper_;
    BridgeLazyComponent<BridgeQualityCapabilitySnapshotCache> capabilitySnapshotCache_;
    BridgeLazyComponent<PrintQueueMonitor> printQueueMonitor_;
    BridgeLazyComponent<BridgeTicketResolver> ticketResolver_;
    BridgeLazyComponent<PrintQualityCapabilityComposer> qualityCapabilityComposer_;
    BridgeLazyComponent<BridgeImageBundleSubmissionInput> submissionInput_;
    BridgeLazyComponent<PrintSubmissionStagingStore> submissionStaging_;
    BridgeLazyComponent<BridgeJobTracker> jobTracker_;
    BridgeLazyComponent<BridgeDurablePrintJobStore> durablePrintJobStore_;
    BridgeLazyComponent<BridgeDurablePrintJobWorker> durablePrintJobWorker_;
    BridgeLazyComponent<BridgeSpooledJobCompletion> spooledJobCompletion_;
    BridgeLazyComponent<BridgeEndedJobSettlement> endedJobSettlement_;
    BridgeLazyComponent<FileBackedPrinterUsageStore> printerUsageStore_;
    BridgeLazyComponent<BridgeImageBundleSubmissionService> imageBundleSubmissions_;
    BridgeLazyComponent<BridgeJobStatusService> jobStatuses_;
    BridgeLazyComponent<BridgeLocalPrinterStatusService> localPrinterStatus_;
    BridgeLazyComponent<BridgePrintTaskUploadCustodyStore> printTaskUploadCustody_;
    BridgeLazyComponent<const BridgePrintTaskInteropCoordinator> printTaskInteropCoordinator_;
    BridgeLazyComponent<PrintApplicationService> printApplicationService_;
    BridgeLazyComponent<BridgeAPIRequestRouter> bridgeAPIRequestRouter_;
    BridgeLazyComponent<LocalDiscoveryComposition> localDiscovery_;

    // The port the listener is bound to, once start() has bound it.
    std::atomic<std::uint16_t> listeningPort_;
    // Set once by start().
    std::unique_ptr<LocalHTTPServer> httpServer_;
};

} // namespace zephrin

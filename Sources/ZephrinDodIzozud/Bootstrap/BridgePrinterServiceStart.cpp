// The service's start: HTTP server, queue scan, durable jobs, banner, and the wait for the listener.
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"

#include <exception>
#include <functional>

namespace zephrin {
namespace {

// Runs an action when the scope ends, by return or by exception.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> action_;
};

} // namespace

LocalHTTPResponseProvider BridgePrinterService::makeResponseProvider(std::weak_ptr<BridgePrinterService> service,
                                                                     std::function<HTTPResponse(const HTTPRequest&)> requestHandler) {
    return [service = std::move(service), requestHandler = std::move(requestHandler)](const LocalHTTPRequestResult& result) {
        // Only looked at, never held: the service must not end on a worker thread of its own server.
        if (service.expired()) return HTTPResponse{503, "text/plain; charset=utf-8", std::string(unavailableBody), {}};
        if (const auto* error = std::get_if<std::exception_ptr>(&result)) return readingErrorResponse(*error);
        return requestHandler(std::get<HTTPRequest>(result));
    };
}

void BridgePrinterService::start() {
    // A copy for the provider: requests never wait on the service's lazy slot.
    const BridgeAPIRequestRouter router = *bridgeAPIRequestRouter();
    LocalHTTPServerConfiguration configuration;
    configuration.port = config_.port;
    configuration.bindAddress = "0.0.0.0";
    configuration.requestBodyLimitBytes = BridgeRuntimeConstants::maxRequestBodyBytes();
    configuration.requestTimeoutMilliseconds = BridgeRuntimeConstants::localHTTPServerRequestTimeoutMilliseconds();
    configuration.responseProvider =
        makeResponseProvider(weak_from_this(), [router](const HTTPRequest& request) { return router.process(request); });
    configuration.workClassifier = BridgeAPILocalHTTPWorkClassifier::classifier();
    configuration.headFilter = router.headFilter();
    // Tokens are screened at the head from the first connection on, so the paired phones are read
    // before the listener opens. A store that cannot be read has reported why; token requests are
    // then refused at their head as unavailable while the read is tried again on the scan queue,
    // with growing waits no longer than a scan's interval, until it succeeds.
    static_assert(PairingApplicationService::pairedDevicesRetryLongestDelay <= PrintQueueMonitor::scanInterval);
    pairingApplication_->loadPairedDevices(scanQueue_);
    auto server = std::make_unique<LocalHTTPServer>(std::move(configuration));
    try {
        server->start();
    } catch (const std::exception& error) {
        throw BridgeServiceStartError(error.what());
    }
    // With port 0 the system chose the port: the banner and the advertisement name the real one.
    listeningPort_.store(server->boundPort());
    httpServer_ = std::move(server);
    const std::string publishedQueues = publishedQueuesText(queueDirectory_->queuesByName());

    const std::shared_ptr<LocalDiscoveryComposition> discovery = localDiscovery();
    discovery->startLocalDiscoveryPublishing();
    // From here on every way out withdraws the advertisement first.
    const ScopeExit withdrawAdvertisement([discovery] { discovery->stopLocalDiscoveryPublishingIfNeeded(); });
    printQueueMonitor()->startBackgroundScanner();
    // The jobs an earlier run accepted but had not handed to CUPS go on, oldest first.
    durablePrintJobWorker()->resumePendingJobs();

    logAsync(std::string(listeningLinePrefix) + std::to_string(listeningPort()));
    std::string code;
    try {
        code = pairingApplication_->currentCodeForDisplay();
    } catch (const std::exception& error) {
        throw BridgeServiceStartError(error.what());
    }
    logAsync(std::string(pairingCodeLinePrefix) + code);
    logAsync(std::string(publishedQueuesLinePrefix) + publishedQueues);

    httpServer_->waitUntilClosed();
}

} // namespace zephrin

// The bridge API's side of the composition: the router's dependencies, each callback bound to the
// service's components, and the replies to requests whose reading failed.
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgeAPIProductionObservability.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"

namespace zephrin {
namespace {

using Service = BridgePrinterService;

// A callback that runs operation on the service for the duration of one call; once the service is
// gone it fails with commandFailed and "Lumeko助手服务已停止。" and calls nothing.
template <class Operation>
auto serviceBacked(std::weak_ptr<Service> weak, Operation operation) {
    return [weak = std::move(weak), operation = std::move(operation)](auto&&... arguments) -> decltype(auto) {
        const auto service = weak.lock();
        if (!service) throw BridgeError(BridgeError::Case::commandFailed, std::string(printApplicationServiceStoppedMessage));
        return operation(*service, std::forward<decltype(arguments)>(arguments)...);
    };
}

// As serviceBacked, for an operation that cannot fail: fallback once the service is gone.
template <class Fallback, class Operation>
auto serviceBackedQuery(std::weak_ptr<Service> weak, Fallback fallback, Operation operation) {
    return [weak = std::move(weak), fallback = std::move(fallback), operation = std::move(operation)](auto&&... arguments) -> Fallback {
        const auto service = weak.lock();
        if (!service) return fallback;
        return operation(*service, std::forward<decltype(arguments)>(arguments)...);
    };
}

// The bridge token a request presents, if any.
std::optional<std::string> bridgeToken(const HTTPRequest& request) { return request.headerValue(BridgeAPIConstants::Header::bridgeToken); }

} // namespace

BridgeAPIRequestRouter::Dependencies BridgePrinterService::makeBridgeAPIRequestRouterDependencies() {
    const std::weak_ptr<Service> weak = weak_from_this();
    BridgeAPIRequestRouter::Dependencies d;
    d.inputAdapter = BridgeAPIInputAdapter{BridgeRuntimeConstants::bridgeHealthPath()};
    const BridgeAPIConfiguration configuration{"BridgeAPISurface", BridgeRuntimeConstants::bridgeHealthPath(), "4", "4",
                                               BridgeAPIWireConstants::Fallback::statusSchemaVersion()};
    d.support = makeBridgeAPISupport(configuration, d.authPolicy);
    d.runtime = {BridgeRuntimeConstants::bridgeVersion(), startedAt_};

    d.auth.validatePairingToken = serviceBacked(weak, [](Service& service, const HTTPRequest& request) {
        service.pairingApplication()->validateToken(bridgeToken(request));
    });
    // Screens heads on the event loops: a registry look-up in memory, never a wait.
    d.auth.mayAcceptPairingToken = serviceBackedQuery(weak, false, [](Service& service, const HTTPRequest& request) {
        return service.pairingApplication()->mayAcceptToken(bridgeToken(request));
    });

    d.pairing.issueToken = serviceBacked(weak, [](Service& service, const PairingTokenIssueCommand& command) {
        return service.pairingApplication()->issueToken(command);
    });
    d.pairingManagement.snapshot = serviceBacked(weak, [](Service& service, bool loadDevices) {
        return loadDevices ? service.pairingApplication()->managementSnapshot(true) : service.pairingApplication()->managementSnapshot();
    });
    d.pairingManagement.refreshCode = serviceBacked(weak, [](Service& service) { return service.pairingApplication()->refreshPairingCode(); });
    d.pairingManagement.setNewPairingAllowed =
        serviceBacked(weak, [](Service& service, bool allowed) { return service.pairingApplication()->setNewPairingAllowed(allowed); });
    d.pairingManagement.removeDevice = serviceBacked(weak, [](Service& service, const std::optional<std::string>& deviceID) {
        return service.pairingApplication()->removePairedDevice(deviceID);
    });
    d.pairingManagement.removeAllDevices =
        serviceBacked(weak, [](Service& service) { return service.pairingApplication()->removeAllPairedDevices(); });

    d.queueDirectory.containsQueue = serviceBackedQuery(
        weak, false, [](Service& service, const std::string& queueName) { return service.queueDirectory()->queue(queueName).has_value(); });

    // Held strongly and not wrapped: rendering needs nothing of the service, and the router's gate
    // has checked the token; the renderer only confirms that the header is there.
    d.raster.renderPWGRaster = [renderer = rasterRenderPlugin_](const HTTPRequest& request) {
        PWGRasterRenderResult result = renderer->render(PWGRasterRenderRequest(request.headers, request.body.toString()),
                                                        bridgeToken(request).value_or(""));
        return BridgeAPIRasterRenderResponse{std::move(result.data), std::move(result.headers)};
    };
    return d;
}

BridgeAPIRequestRouter::Dependencies::Support BridgePrinterService::makeBridgeAPISupport(const BridgeAPIConfiguration& configuration,
                                                                                         const BridgeAPIAuthPolicy& authPolicy) {
    auto writeLine = [weak = weak_from_this()](std::string line) {
        if (const auto service = weak.lock()) service->logAsync(std::move(line));
    };
    return BridgeAPIProductionObservability::makeSupport(configuration, authPolicy, std::move(writeLine), environment_.now);
}

const std::shared_ptr<BridgeAPIRequestRouter>& BridgePrinterService::bridgeAPIRequestRouter() {
    return bridgeAPIRequestRouter_.get([this] { return std::make_shared<BridgeAPIRequestRouter>(makeBridgeAPIRequestRouterDependencies()); });
}

HTTPResponse BridgePrinterService::readingErrorResponse(const std::exception_ptr& error) {
    return BridgeAPIResponseMapper::errorResponse(BridgeAPIErrorMapper::map(error));
}

} // namespace zephrin

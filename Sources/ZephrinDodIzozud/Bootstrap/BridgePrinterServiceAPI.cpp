// The bridge API's side of the composition: the router's dependencies, each callback bound to the
// service's components, and the replies to requests whose reading failed.
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgeAPIProductionObservability.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"

#include <memory>
#include <system_error>

namespace zephrin {
namespace {

using Service = BridgePrinterService;

// A callback that runs operation on the service for the duration of one call; once the service is
// gone it fails with commandFailed and "Lumeko助手服务已停止。" and calls nothing.
template <class Operation>
auto serviceBacked(std::weak_ptr<Service> weak, Operation operation) {
    // The callback locks the weak pointer on every call, not once, and decltype(auto) returns
    // exactly what operation returns, so void operations such as validateToken stay void.
    return [weak = std::move(weak), operation = std::move(operation)](auto&&... arguments) -> decltype(auto) {
        const auto service = weak.lock();
        // The operation is never entered once the service is gone, so the router gets the same
        // commandFailed error from every stopped callback.
        if (!service) throw BridgeError(BridgeError::Case::commandFailed, std::string(printApplicationServiceStoppedMessage));
        // The locked shared_ptr keeps the service alive until the operation returns, so it cannot
        // be destroyed halfway through a call.
        return operation(*service, std::forward<decltype(arguments)>(arguments)...);
    };
}

// As serviceBacked, for an operation that cannot fail: fallback once the service is gone.
template <class Fallback, class Operation>
auto serviceBackedQuery(std::weak_ptr<Service> weak, Fallback fallback, Operation operation) {
    // The return type is fixed to Fallback so that both branches agree; the operation's result is
    // converted to it, and containsQueue below returns bool because its fallback is false.
    return [weak = std::move(weak), fallback = std::move(fallback), operation = std::move(operation)](auto&&... arguments) -> Fallback {
        const auto service = weak.lock();
        // A copy of the stored fallback is returned, so every call after the service is gone gets
        // the same value.
        if (!service) return fallback;
        return operation(*service, std::forward<decltype(arguments)>(arguments)...);
    };
}

// The bridge token a request presents, if any.
std::optional<std::string> bridgeToken(const HTTPRequest& request) { return request.headerValue(BridgeAPIConstants::Header::bridgeToken); }

// What the print application sees of a request: its headers and body, nothing else.
PrintApplicationRequestEnvelope envelope(const HTTPRequest& request) { return {request.headers, request.body}; }

// The printer rows as the local-control routes answer them, in their order.
std::vector<BridgeLocalPrinterStatusItem> bridgeAPIStatusItems(const std::vector<PrintApplicationLocalPrinterStatusItem>& items) {
    // The output has one row per input row, in the same order; reserving first means the vector is
    // allocated only once.
    std::vector<BridgeLocalPrinterStatusItem> converted;
    converted.reserve(items.size());
    for (const PrintApplicationLocalPrinterStatusItem& item : items) converted.push_back(item.bridgeAPIStatusItem());
    return converted;
}

} // namespace

BridgeAPIRequestRouter::Dependencies BridgePrinterService::makeBridgeAPIRequestRouterDependencies() {
    // weak_from_this yields an empty pointer unless the service is owned by a shared_ptr, as
    // make() arranges; every callback below captures this weak pointer, so the router never keeps
    // the service alive and each callback sees the service as stopped once it is gone.
    const std::weak_ptr<Service> weak = weak_from_this();
    BridgeAPIRequestRouter::Dependencies d;
    // The input adapter and the configuration below both use the same health path from the runtime
    // constants.
    d.inputAdapter = BridgeAPIInputAdapter{BridgeRuntimeConstants::bridgeHealthPath()};
    const BridgeAPIConfiguration configuration{"BridgeAPISurface", BridgeRuntimeConstants::bridgeHealthPath(), "4", "4",
                                               BridgeAPIWireConstants::Fallback::statusSchemaVersion()};
    // The support receives d.authPolicy as it stands at this point; nothing in this function
    // assigns it, so the support gets the value that Dependencies holds on its own.
    d.support = makeBridgeAPISupport(configuration, d.authPolicy);
    // startedAt_ is set when the service is constructed, so the reported start time comes before
    // start() opens the listener.
    d.runtime = {BridgeRuntimeConstants::bridgeVersion(), startedAt_};

    // This is the full token check; it returns nothing and signals a rejected token only by
    // throwing.
    d.auth.validatePairingToken = serviceBacked(weak, [](Service& service, const HTTPRequest& request) {
        service.pairingApplication()->validateToken(bridgeToken(request));
    });
    // Screens heads on the event loops: a registry look-up in memory, never a wait. Once the service
    // is gone it fails as the full check does (503), so no phone is counted as a wrong token.
    d.auth.mayAcceptPairingToken = serviceBacked(weak, [](Service& service, const HTTPRequest& request) {
        return service.pairingApplication()->mayAcceptToken(bridgeToken(request));
    });

    // Token issuing goes through the same weak guard, so a pairing request sent after shutdown
    // fails instead of creating a token.
    d.pairing.issueToken = serviceBacked(weak, [](Service& service, const PairingTokenIssueCommand& command) {
        return service.pairingApplication()->issueToken(command);
    });
    // With false, managementSnapshot is called without an argument, so its own default decides
    // whether the paired devices are loaded.
    d.pairingManagement.snapshot = serviceBacked(weak, [](Service& service, bool loadDevices) {
        return loadDevices ? service.pairingApplication()->managementSnapshot(true) : service.pairingApplication()->managementSnapshot();
    });
    // Each pairing-management callback hands the pairing service's result back unchanged, or
    // throws the stopped error.
    d.pairingManagement.refreshCode = serviceBacked(weak, [](Service& service) { return service.pairingApplication()->refreshPairingCode(); });
    d.pairingManagement.setNewPairingAllowed =
        serviceBacked(weak, [](Service& service, bool allowed) { return service.pairingApplication()->setNewPairingAllowed(allowed); });
    d.pairingManagement.removeDevice = serviceBacked(weak, [](Service& service, const std::optional<std::string>& deviceID) {
        return service.pairingApplication()->removePairedDevice(deviceID);
    });
    d.pairingManagement.removeAllDevices =
        serviceBacked(weak, [](Service& service) { return service.pairingApplication()->removeAllPairedDevices(); });

    // The coordinator is fetched again on each use through the weak pointer, so it is built lazily
    // on first use and is not kept alive by the router; the body limit is the same
    // maxRequestBodyBytes that sizes the upload custody units.
    d.printTaskInterop = BridgeAPIPrintTaskInterop::routerDependency(
        [weak]() -> std::shared_ptr<const BridgePrintTaskInteropCoordinator> {
            const auto service = weak.lock();
            if (!service) throw BridgeError(BridgeError::Case::commandFailed, std::string(printApplicationServiceStoppedMessage));
            return service->printTaskInteropCoordinator();
        },
        BridgeRuntimeConstants::maxRequestBodyBytes());

    // Both printer-list routes convert the facade's rows with bridgeAPIStatusItems, keeping their
    // order.
    d.localPrinters.snapshot =
        serviceBacked(weak, [](Service& service) { return bridgeAPIStatusItems(service.printApplicationService()->localPrinterStatusSnapshot()); });
    d.localPrinters.refresh = serviceBacked(
        weak, [](Service& service) { return bridgeAPIStatusItems(service.printApplicationService()->refreshLocalPrinterStatusAndCapabilities()); });
    // Refreshing one queue yields a single row, converted directly rather than through the list
    // helper.
    d.localPrinters.refreshCapability = serviceBacked(weak, [](Service& service, const std::string& queueName) {
        return service.printApplicationService()->refreshPrinterCapabilityAndTicketCache(queueName).bridgeAPIStatusItem();
    });

    // Once the service is gone every queue counts as unknown, and no error is thrown.
    d.queueDirectory.containsQueue = serviceBackedQuery(
        weak, false, [](Service& service, const std::string& queueName) { return service.queueDirectory()->queue(queueName).has_value(); });

    // The fallback JSON is computed once, when the dependencies are built, and that same object is
    // returned for every call made after the service is gone.
    d.qualityCapability.payload = serviceBackedQuery(
        weak, PrintQualityCapabilityPayload::empty().bridgeAPIJSONObject(), [](Service& service, const BridgeAPIQualityCapabilityRoute& route) {
            return service.printApplicationService()
                ->qualityCapability({route.queueName, route.forceRefresh, route.includeOptions, route.intent})
                .bridgeAPIJSONObject();
        });

    // The route's queue name and job identifier become the query directly; errors from the facade
    // pass through to the router.
    d.jobs.status = serviceBacked(weak, [](Service& service, const BridgeAPIJobRouteIdentifiers& job) {
        return service.printApplicationService()->jobStatus({job.queueName, job.jobID});
    });
    d.jobs.cancel = serviceBacked(weak, [](Service& service, const BridgeAPIJobRouteIdentifiers& job) {
        service.printApplicationService()->cancelJob({job.queueName, job.jobID});
    });
    // Held strongly: a phone polling a job it sent keeps its answer while the router lives.
    d.jobs.tracked = [tracker = jobTracker()](const BridgeAPIJobRouteIdentifiers& job) { return tracker->trackedJob(job.queueName, job.jobID); };

    // The token is checked before printTicketIntent reads the body, so a request with a missing or
    // rejected token fails before its ticket is parsed or validated.
    d.tickets.validate = serviceBacked(weak, [](Service& service, const HTTPRequest& request) {
        const PrintApplicationRequestEnvelope requestEnvelope = envelope(request);
        service.pairingApplication()->validateToken(bridgeToken(request));
        const PrintApplicationTicketIntent intent = service.submissionInput()->printTicketIntent(requestEnvelope);
        BridgeTicketValidation validation = service.printApplicationService()->validateTicket({intent});
        // Each field is moved out of validation, a local that is not read again, into the payload
        // in the payload's own field order.
        return BridgeAPITicketValidationPayload{std::move(validation.message),
                                                std::move(validation.validationID),
                                                std::move(validation.requestedTicketHash),
                                                std::move(validation.resolvedTicketHash),
                                                validation.canSubmit,
                                                std::move(validation.reasonCode),
                                                validation.expiresAt,
                                                std::move(validation.appliedTicket),
                                                std::move(validation.appliedTicketStringValues),
                                                std::move(validation.cupsValidation)};
    });
    // The command is built from the headers and body and then submitted through the facade; errors
    // thrown by either step reach the router unchanged.
    d.submissions.submitImageBundle = serviceBacked(weak, [](Service& service, const HTTPRequest& request) {
        return service.printApplicationService()->submitImageBundle(service.submissionInput()->makeImageBundleSubmissionCommand(envelope(request)));
    });

    // Held strongly and not wrapped: rendering needs nothing of the service, and the router's gate
    // has checked the token; the renderer only confirms that the header is there.
    d.raster.renderPWGRaster = [renderer = rasterRenderPlugin_](const HTTPRequest& request) {
        // The image is read where the server put it (a photo usually in its spool file), not copied;
        // the render helper reads that file itself.
        const auto body = std::make_shared<const HTTPBody>(request.body);
        // A request without a token header still reaches the renderer, which gets an empty string.
        PWGRasterRenderResult result = renderer->render(PWGRasterRenderRequest(request.headers, body->view(), body, body->descriptor()),
                                                        bridgeToken(request).value_or(""));
        // The mapped reply body has the length of the rendered data, taken from result.data.
        const std::size_t size = result.data.size();
        // The descriptor is closed when the lambda returns; the mapping made from it keeps the
        // file contents available after that.
        const UniqueFileDescriptor file = result.data.releaseDescriptor();
        HTTPBody mapped;
        try {
            // The mapping keeps the nameless file for as long as the reply needs it.
            mapped = HTTPBody::mappingFile(file.get(), size);
        } catch (const std::system_error& error) {
            // A failed mapping is reported as the renderer's outputReadFailed error and carries
            // the system's message, so the router sees a render failure and not a system error.
            throw PWGRasterRenderError::outputReadFailed(error.code().message());
        }
        return BridgeAPIRasterRenderResponse{std::move(mapped), std::move(result.headers)};
    };
    return d;
}

BridgeAPIRequestRouter::Dependencies::Support BridgePrinterService::makeBridgeAPISupport(const BridgeAPIConfiguration& configuration,
                                                                                         const BridgeAPIAuthPolicy& authPolicy) {
    // Lines written after the service is gone are dropped silently, and the weak capture keeps the
    // support from holding the service alive.
    auto writeLine = [weak = weak_from_this()](std::string line) {
        if (const auto service = weak.lock()) service->logAsync(std::move(line));
    };
    // Observability uses the environment's clock, not the print runtime's clock that the stores
    // use.
    return BridgeAPIProductionObservability::makeSupport(configuration, authPolicy, std::move(writeLine), environment_.now);
}

const std::shared_ptr<BridgePrintTaskUploadCustodyStore>& BridgePrinterService::printTaskUploadCustody() {
    return printTaskUploadCustody_.get([this] {
        // The root directory is computed by the closure whenever the store calls it; the unit
        // limit is derived from the request body limit, and makeStateFileSupport makes skipped or
        // set-aside record files show up in the log.
        return std::make_shared<BridgePrintTaskUploadCustodyStore>(
            [directories = environment_.directories] { return BridgePrintTaskUploadCustodyStore::defaultRootDirectory(directories); },
            BridgePrintTaskUploadCustodyStore::maximumUnitBytesFor(BridgeRuntimeConstants::maxRequestBodyBytes()),
            BridgePrintTaskUploadCustodyStore::defaultTimeToLive, printApplicationRuntime_.now, systemRandomSource(), makeStateFileSupport());
    });
}

const std::shared_ptr<const BridgePrintTaskInteropCoordinator>& BridgePrinterService::printTaskInteropCoordinator() {
    // Building the coordinator also builds the upload store, the durable job store, the worker and
    // the spooled-job completion if they do not exist yet.
    return printTaskInteropCoordinator_.get([this] {
        const std::weak_ptr<Service> weak = weak_from_this();
        BridgePrintTaskInteropCoordinator::Dependencies d;
        d.uploads = printTaskUploadCustody();
        d.durableJobs = durablePrintJobStore();
        d.worker = durablePrintJobWorker();
        // A queue is allowed only while the service lives and its directory holds that name; when
        // the service is gone the answer is false and nothing is thrown.
        d.isQueueAllowed = [weak](const std::string& queueName) {
            const auto service = weak.lock();
            return service && service->queueDirectory()->queue(queueName).has_value();
        };
        // Option resolution and validation fail with messages of their own once the service is
        // gone, so the coordinator can tell which step stopped.
        d.resolveTicketOptions = [weak](const BridgePrintTaskInteropCoordinator::ExecutionTicket& ticket, const BridgePrintTaskOptions& overrides) {
            const auto service = weak.lock();
            if (!service)
                throw BridgeError(BridgeError::Case::commandFailed, std::string(BridgePrintTaskTicketing::executionServiceStoppedMessage));
            return BridgePrintTaskTicketing::resolveOptions(*service->ticketResolver(), ticket, overrides);
        };
        d.validateTicket = [weak](const BridgePrintTaskInteropCoordinator::ExecutionTicket& ticket, const BridgePrintTaskOptions& overrides,
                                  const std::string& submissionID) {
            const auto service = weak.lock();
            if (!service)
                throw BridgeError(BridgeError::Case::commandFailed, std::string(BridgePrintTaskTicketing::validationServiceStoppedMessage));
            return BridgePrintTaskTicketing::validate(*service->printApplicationService(), ticket, overrides, submissionID);
        };
        // The completion is captured strongly, so spooled jobs can still be settled while the
        // coordinator lives, even after the service is gone.
        d.settleSpooledJob = [completion = spooledJobCompletion()](const BridgeDurablePrintJobRecord& record) { return completion->outcome(record); };
        d.now = printApplicationRuntime_.now;
        return std::make_shared<const BridgePrintTaskInteropCoordinator>(std::move(d));
    });
}

const std::shared_ptr<BridgeAPIRequestRouter>& BridgePrinterService::bridgeAPIRequestRouter() {
    // The router is built on the first call, and its dependencies are created at that moment,
    // capturing jobTracker() and the renderer.
    return bridgeAPIRequestRouter_.get([this] { return std::make_shared<BridgeAPIRequestRouter>(makeBridgeAPIRequestRouterDependencies()); });
}

HTTPResponse BridgePrinterService::readingErrorResponse(const std::exception_ptr& error) {
    // Read failures such as an oversized, timed-out or malformed request go through the same error
    // mapper and response mapper as other API errors, so they get the same JSON error shape.
    return BridgeAPIResponseMapper::errorResponse(BridgeAPIErrorMapper::map(error));
}

} // namespace zephrin

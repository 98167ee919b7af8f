/*
 * Turns one parsed route into a reply and its audit record by calling the dependency callbacks
 * that route needs. handle switches on the route key and serves most routes itself. It passes the
 * six local pairing keys to handleLocalPairing and the six print-task keys to
 * handlePrintTaskInterop, and each of those switches again. Every reply leaves through answered,
 * which pairs it with an audit event built from the key, the outcome, the response status and an
 * optional reason code. Errors from callbacks and queue checks propagate to the caller; only
 * printerListResponse catches one.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteHandler.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRecorder.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIResponsePayload.hpp"

namespace zephrin {

namespace {

using Key = BridgeAPIRouteKey;
using Name = BridgeAPIAuditEventName;
namespace Header = BridgeAPIConstants::Header;
namespace Status = BridgeAPIConstants::HTTPStatus;

// Phone-supplied identifiers and names are cut to this many characters.
constexpr std::size_t maximumClientFieldLength = 96;
// The notFound route answers with this plain-text body and content type rather than a JSON
// document.
constexpr std::string_view notFoundBody = "Not Found";
constexpr std::string_view plainTextContentType = "text/plain; charset=utf-8";

// Builds the pairing-token command from request headers. The pairing code goes through untouched.
// The device ID, the device name and the connection's client address are each normalized with a
// cap of maximumClientFieldLength (96) characters: the ID with the device-identifier policy, the
// other two with the descriptor's own normalization.
PairingTokenIssueCommand pairingCommand(const HTTPRequest& request) {
    return PairingTokenIssueCommand{
        request.headerValue(Header::pairingCode),
        PairingClientDescriptor{
            PairingDeviceIdentifierPolicy::normalized(request.headerValue(Header::clientDeviceID), maximumClientFieldLength),
            PairingClientDescriptor::normalized(request.headerValue(Header::clientDeviceName), maximumClientFieldLength),
            PairingClientDescriptor::normalized(request.clientAddress, maximumClientFieldLength),
        },
    };
}

// Only serialization sits inside the try, so a throwing toJSON yields the serialization-failure
// response instead of an exception. A failing snapshot, refresh or capability refresh has already
// thrown before this is called, because the printer list is evaluated as the argument.
HTTPResponse printerListResponse(std::vector<BridgeLocalPrinterStatusItem> printers) {
    const BridgeLocalPrinterStatusResponse reply{std::string(BridgeAPIConstants::ResponseValue::ok), std::move(printers)};
    try {
        return HTTPResponse::json(Status::ok, reply.toJSON());
    } catch (const std::exception&) {
        return HTTPResponse::serializationFailure();
    }
}

} // namespace

// Several keys share one event name: health and printTaskProtocolHello both record healthChecked,
// and the three pairing-change keys all record pairingManagementChanged. Each of the 27
// enumerators has a case.
BridgeAPIAuditEventName BridgeAPIRouteHandler::auditEventName(BridgeAPIRouteKey key) {
    switch (key) {
    case Key::unparsed:
    case Key::notFound: return Name::routeNotFound;
    case Key::health:
    case Key::printTaskProtocolHello: return Name::healthChecked;
    case Key::printTaskProtocolValidate:
    case Key::resolveTicket: return Name::ticketResolved;
    case Key::printTaskProtocolUpload:
    case Key::printTaskProtocolSubmit:
    case Key::submitImages: return Name::submitAccepted;
    case Key::printTaskProtocolStatus:
    case Key::jobStatus: return Name::jobStatusRead;
    case Key::printTaskProtocolCancel:
    case Key::jobCancel: return Name::jobCancelAccepted;
    case Key::pairingToken: return Name::pairingTokenIssued;
    case Key::localPrinterStatus: return Name::localPrinterStatusRead;
    case Key::localPrinterRefresh: return Name::localPrinterRefreshRequested;
    case Key::localPrinterCapabilityRefresh: return Name::localPrinterCapabilityRefreshRequested;
    case Key::localPairingStatus: return Name::pairingManagementRead;
    case Key::localPairingRefreshCode:
    case Key::localPairingEnable:
    case Key::localPairingDisable: return Name::pairingManagementChanged;
    case Key::localPairingRemoveDevice: return Name::pairedDeviceRemoved;
    case Key::localPairingRemoveAllDevices: return Name::pairedDevicesCleared;
    case Key::diagnostics: return Name::diagnosticsExported;
    case Key::qualityCapability: return Name::qualityCapabilityRead;
    case Key::renderPWGRaster: return Name::rasterRendered;
    case Key::disabledPDFSubmit: return Name::disabledPDFSubmitRejected;
    }
    // Reached only for a value outside the declared enumerators, such as an integer cast to the
    // key type.
    return Name::routeNotFound;
}

BridgeAPIRouteHandlerResult BridgeAPIRouteHandler::answered(const BridgeAPIRoute& route, const HTTPRequest& request, HTTPResponse response,
                                                            BridgeAPIAuditOutcome outcome, std::optional<std::string> reasonCode) {
    // The event reads response.statusCode here, before the response is moved into the result on
    // the next line; swapping the two steps would read a moved-from response. The route name is
    // the key's raw value, e.g. "jobStatus".
    BridgeAPIAuditEvent event = BridgeAPIRequestRecorder::auditEvent(auditEventName(route.key), outcome, request, rawValue(route.key),
                                                                     response.statusCode, reasonCode);
    return {std::move(response), std::move(reasonCode), std::move(event)};
}

// Matches the name exactly as passed, with no trimming here, and carries the unknown name in the
// error.
void BridgeAPIRouteHandler::requireKnownQueue(const std::string& queueName) const {
    if (!dependencies_.queueDirectory.containsQueue(queueName)) throw BridgeError(BridgeError::Case::queueNotFound, queueName);
}

// The key decides which payload alternative is read. std::get throws std::bad_variant_access if
// the payload does not match the key, which BridgeAPIRoute's rule excludes.
BridgeAPIRouteHandlerResult BridgeAPIRouteHandler::handle(const BridgeAPIRoute& route, const HTTPRequest& request) const {
    const auto& support = dependencies_.support;
    switch (route.key) {
    case Key::health: {
        const BridgeAPIHealthPayload payload{dependencies_.runtime.version, dependencies_.runtime.startedAt, support.configuration,
                                             support.now()};
        return answered(route, request, HTTPResponse::json(Status::ok, payload));
    }
    case Key::pairingToken: {
        const PairingTokenIssueResult result = dependencies_.pairing.issueToken(pairingCommand(request));
        return answered(route, request, HTTPResponse::json(Status::ok, BridgeAPIPairingTokenPayload{result.token}));
    }
    // The status route returns the current snapshot and the refresh route a refreshed list; both
    // go through the same ok wrapper.
    case Key::localPrinterStatus: return answered(route, request, printerListResponse(dependencies_.localPrinters.snapshot()));
    case Key::localPrinterRefresh: return answered(route, request, printerListResponse(dependencies_.localPrinters.refresh()));
    case Key::localPrinterCapabilityRefresh: {
        const auto& queue = std::get<BridgeAPIOptionalQueryValue>(route.payload).value;
        // An absent item and a whitespace-only value both end up empty. For example, queue="  "
        // trims to "" and throws missingQueueHeader before any printer callback runs.
        const std::string queueName = queue ? trimmingWhitespaceAndNewlines(*queue) : std::string();
        if (queueName.empty()) throw BridgeError(BridgeError::Case::missingQueueHeader);
        // The one refreshed printer is sent as a single-item list, so this reply has the same
        // shape as the other printer routes.
        return answered(route, request, printerListResponse({dependencies_.localPrinters.refreshCapability(queueName)}));
    }
    case Key::localPairingStatus:
    case Key::localPairingRefreshCode:
    case Key::localPairingEnable:
    case Key::localPairingDisable:
    case Key::localPairingRemoveDevice:
    case Key::localPairingRemoveAllDevices: return handleLocalPairing(route, request);
    case Key::diagnostics: {
        // The exported package is used as the body as returned, labelled as JSON, instead of
        // passing through HTTPResponse::json.
        HTTPResponse response{Status::ok, std::string(HTTPResponse::jsonContentType), support.diagnostics.exportPackageData(), {}};
        return answered(route, request, std::move(response));
    }
    case Key::qualityCapability: {
        const auto& capability = std::get<BridgeAPIQualityCapabilityRoute>(route.payload);
        // The queue check comes first, so an unknown queue throws queueNotFound and the capability
        // callback is never called.
        requireKnownQueue(capability.queueName);
        const nlohmann::ordered_json document = dependencies_.qualityCapability.payload(capability);
        return answered(route, request, BridgeAPIResponseMapper::dictionaryResponse(Status::ok, document));
    }
    case Key::jobStatus: {
        const auto& job = std::get<BridgeAPIJobRouteIdentifiers>(route.payload);
        requireKnownQueue(job.queueName);
        // Status and tracking are read in this order with the same identifiers. tracked may be
        // none, and the payload carries both plus the current time.
        BridgeJobStatusSnapshot snapshot = dependencies_.jobs.status(job);
        std::optional<TrackedBridgeJob> tracked = dependencies_.jobs.tracked(job);
        const BridgeAPIJobStatusPayload payload{job.queueName, job.jobID, std::move(snapshot), std::move(tracked), support.now()};
        return answered(route, request, HTTPResponse::json(Status::ok, payload));
    }
    case Key::jobCancel: {
        const auto& job = std::get<BridgeAPIJobRouteIdentifiers>(route.payload);
        requireKnownQueue(job.queueName);
        // The cancel callback's result is not used: the reply only echoes the queue and job ID. A
        // throwing cancel sends no reply from here.
        dependencies_.jobs.cancel(job);
        return answered(route, request, HTTPResponse::json(Status::ok, BridgeAPICancelAcceptedPayload{job.queueName, job.jobID}));
    }
    case Key::renderPWGRaster: {
        // The render callback gets the whole request; its headers and data move into the response,
        // and the string body stays empty.
        BridgeAPIRasterRenderResponse rendered = dependencies_.raster.renderPWGRaster(request);
        // The raster goes out from its file: several megabytes are never copied into memory.
        HTTPResponse response{Status::ok, std::string(BridgeAPIConstants::ContentType::pwgRaster), std::string(), std::move(rendered.headers),
                              std::move(rendered.data)};
        return answered(route, request, std::move(response));
    }
    case Key::resolveTicket: {
        // Ticket validation and image submission each receive the whole request and are answered
        // with their JSON objects through the dictionary mapper.
        const BridgeAPITicketValidationPayload validation = dependencies_.tickets.validate(request);
        return answered(route, request, BridgeAPIResponseMapper::dictionaryResponse(Status::ok, validation.jsonObject()));
    }
    case Key::submitImages: {
        const BridgeAPISubmissionAcceptedPayload accepted{dependencies_.submissions.submitImageBundle(request)};
        return answered(route, request, BridgeAPIResponseMapper::dictionaryResponse(Status::ok, accepted.jsonObject()));
    }
    case Key::disabledPDFSubmit: {
        // The refusal is made by mapping a BridgeError through BridgeAPIErrorMapper, so the status
        // and error code come from the mapper. It is returned rather than thrown, so it gets an
        // audit event with outcome rejected and the mapped error code as reason code.
        const BridgeAPIErrorMapping mapping =
            BridgeAPIErrorMapper::map(std::make_exception_ptr(BridgeError(BridgeError::Case::disabledPDFSubmitEndpoint)));
        return answered(route, request, BridgeAPIResponseMapper::errorResponse(mapping), BridgeAPIAuditOutcome::rejected,
                        std::string(BridgeAPIConstants::rawValue(mapping.errorCode)));
    }
    case Key::notFound:
        // A 404 with a plain-text body, audited as rejected with no reason code.
        return answered(route, request, HTTPResponse{Status::notFound, std::string(plainTextContentType), std::string(notFoundBody), {}},
                        BridgeAPIAuditOutcome::rejected);
    case Key::printTaskProtocolHello:
    case Key::printTaskProtocolValidate:
    case Key::printTaskProtocolUpload:
    case Key::printTaskProtocolSubmit:
    case Key::printTaskProtocolStatus:
    case Key::printTaskProtocolCancel: return handlePrintTaskInterop(route, request);
    // unparsed has no handler and falls through to the invalidRequest error below, as does any
    // value outside the enumerators.
    case Key::unparsed: break;
    }
    throw BridgeError(BridgeError::Case::invalidRequest);
}

// Each callback except hello receives the whole request. The audit outcome follows the reply's own
// verdict where the reply carries one, while the HTTP status stays 200 either way.
BridgeAPIRouteHandlerResult BridgeAPIRouteHandler::handlePrintTaskInterop(const BridgeAPIRoute& route, const HTTPRequest& request) const {
    namespace Contract = AppHelperPrintSubmissionContract;
    using Outcome = BridgeAPIAuditOutcome;
    const auto& interop = dependencies_.printTaskInterop;
    // The first stable reason becomes the reason code: reasons {"r1", "r2"} give "r1", and an
    // empty list gives none.
    const auto firstReason = [](const std::vector<std::string>& reasons) {
        return reasons.empty() ? std::nullopt : std::optional<std::string>(reasons.front());
    };
    const auto outcome = [](bool accepted) { return accepted ? Outcome::accepted : Outcome::rejected; };
    switch (route.key) {
    case Key::printTaskProtocolHello: {
        // Hello calls no interop callback; it is built from the runtime version and the interop's
        // maximumRequestBytes.
        const Contract::ProtocolHello hello = BridgeAPIPrintTaskInterop::hello(dependencies_.runtime.version, interop.maximumRequestBytes);
        return answered(route, request, HTTPResponse::json(Status::ok, hello.toJSON()));
    }
    case Key::printTaskProtocolValidate: {
        const Contract::ValidationResponse reply = interop.validate(request);
        return answered(route, request, HTTPResponse::json(Status::ok, reply.toJSON()), outcome(reply.accepted),
                        firstReason(reply.stableReasons));
    }
    case Key::printTaskProtocolUpload:
        // Upload and status are always audited as accepted with no reason code, whatever their
        // replies contain.
        return answered(route, request, HTTPResponse::json(Status::ok, interop.upload(request).toJSON()));
    case Key::printTaskProtocolSubmit: {
        const Contract::SubmissionResponse reply = interop.submit(request);
        return answered(route, request, HTTPResponse::json(Status::ok, reply.toJSON()),
                        outcome(reply.disposition == Contract::SubmissionDisposition::accepted), firstReason(reply.stableReasons));
    }
    case Key::printTaskProtocolStatus:
        return answered(route, request, HTTPResponse::json(Status::ok, interop.status(request).toJSON()));
    case Key::printTaskProtocolCancel: {
        const Contract::CancellationResponse reply = interop.cancel(request);
        return answered(route, request, HTTPResponse::json(Status::ok, reply.toJSON()),
                        outcome(reply.disposition == Contract::CancellationDisposition::confirmed), firstReason(reply.stableReasons));
    }
    // Reached for any key outside the six print-task keys.
    default: throw BridgeError(BridgeError::Case::invalidRequest);
    }
}

// An immediately invoked lambda turns the key into exactly one management call. Each call returns
// a snapshot, and that snapshot becomes the reply.
BridgeAPIRouteHandlerResult BridgeAPIRouteHandler::handleLocalPairing(const BridgeAPIRoute& route, const HTTPRequest& request) const {
    const auto& management = dependencies_.pairingManagement;
    const auto snapshot = [&]() -> PairingManagementSnapshot {
        switch (route.key) {
        case Key::localPairingStatus: return management.snapshot(std::get<BridgeAPILocalPairingStatusRoute>(route.payload).loadDevices);
        case Key::localPairingRefreshCode: return management.refreshCode();
        case Key::localPairingEnable: return management.setNewPairingAllowed(true);
        case Key::localPairingDisable: return management.setNewPairingAllowed(false);
        // The device ID is passed on as an optional, absent when the query has no such item; this
        // handler does not check it.
        case Key::localPairingRemoveDevice: return management.removeDevice(std::get<BridgeAPIOptionalQueryValue>(route.payload).value);
        case Key::localPairingRemoveAllDevices: return management.removeAllDevices();
        // A non-pairing key throws here, before any management call or reply.
        default: throw BridgeError(BridgeError::Case::invalidRequest);
        }
    }();
    return answered(route, request, HTTPResponse::json(Status::ok, BridgeAPIPairingManagementPayload{snapshot}));
}

} // namespace zephrin

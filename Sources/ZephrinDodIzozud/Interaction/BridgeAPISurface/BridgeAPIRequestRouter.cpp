/*
 * Turns each bridge API request into exactly one reply. Both entries run route(): it parses the
 * route, applies the route's authentication requirement, calls the route handler, and catches
 * every exception so that it can become the JSON error reply. At the head stage, route() stops
 * before the body for any route whose answer needs it. At the complete stage, it settles the
 * request identifier first. A reply produced by either stage carries the request identifier, is
 * recorded once through BridgeAPIRequestRecorder, and sends its audit event when an audit sink is
 * set. The dependencies sit behind a shared pointer to const, so copies of the router share them.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouter.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalControlPolicy.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestBodyAllowance.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRecorder.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteHandler.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteRegistry.hpp"

namespace zephrin {

namespace {

using Key = BridgeAPIRouteKey;
namespace Header = BridgeAPIConstants::Header;

// Routes whose answer does not depend on the body.
bool isAnsweredWithoutBody(Key key) { return key == Key::notFound || key == Key::disabledPDFSubmit; }

} // namespace

// Dependencies are moved into one shared const record, so copying the router (as headFilter does)
// never copies the callbacks.
BridgeAPIRequestRouter::BridgeAPIRequestRouter(Dependencies dependencies)
    : dependencies_(std::make_shared<const Dependencies>(std::move(dependencies))) {}

// At the complete stage route() never takes the early empty return, so the optional always holds a
// reply here.
HTTPResponse BridgeAPIRequestRouter::process(const HTTPRequest& request) const { return *route(request, Stage::complete); }

std::optional<HTTPResponse> BridgeAPIRequestRouter::answerBeforeBody(const HTTPRequest& head) const { return route(head, Stage::head); }

// The lambda holds its own router copy, so the filter stays usable after this router is gone. Any
// exception becomes "no answer", and the head then goes on to process() for the full check.
LocalHTTPRequestHeadFilter BridgeAPIRequestRouter::headFilter() const {
    return {[router = *this](const HTTPRequest& head) -> std::optional<HTTPResponse> {
        try {
            return router.answerBeforeBody(head);
        } catch (...) {
            return std::nullopt;
        }
    }, BridgeAPIRequestBodyAllowance::forHead, BridgeAPIRequestBodyAllowance::spoolOwner};
}

// A route that was not found has no spec to look up and is answered as not found without any
// check.
void BridgeAPIRequestRouter::authenticate(Key key, const HTTPRequest& request, Stage stage) const {
    if (key == Key::notFound) return;
    switch (BridgeAPIRouteRegistry::routeSpec(key).authRequirement) {
    case BridgeAPIAuthRequirement::publicEndpoint:
    // These requirements are not checked at the router.
    case BridgeAPIAuthRequirement::pairingCodeAtRouter: return;
    case BridgeAPIAuthRequirement::bridgeTokenAtRouter:
    case BridgeAPIAuthRequirement::delegatedToApplication:
    case BridgeAPIAuthRequirement::delegatedToRasterRenderer: {
        const auto& auth = dependencies_->auth;
        // The full token check runs only on the complete request. At the head stage, an empty
        // screen lets every head through, and only a definite "no" refuses it.
        if (stage == Stage::complete)
            auth.validatePairingToken(request);
        else if (auth.mayAcceptPairingToken && !auth.mayAcceptPairingToken(request))
            throw BridgeError(BridgeError::Case::unauthorized);
        return;
    }
    // Local control is checked the same way at both stages: the client must be loopback, and the
    // request must not be browser-borne.
    case BridgeAPIAuthRequirement::localControlOnly:
        if (!BridgeAPILocalControlPolicy::isLoopback(request.clientAddress)) throw BridgeError(BridgeError::Case::unauthorized);
        if (BridgeAPILocalControlPolicy::isBrowserBorne(request)) throw BridgeAPIBrowserRequestError();
        return;
    }
}

std::optional<HTTPResponse> BridgeAPIRequestRouter::route(const HTTPRequest& rawRequest, Stage stage) const {
    const Dependencies& dependencies = *dependencies_;
    const BridgeAPIRequestRecorder recorder(dependencies.support);
    // The request identifier is settled (and the request copied with it) only for a request that is
    // answered here: most heads go on to the complete stage, which settles it once. Neither the route
    // nor the gate reads it.
    std::optional<BridgeAPIRequestContext::Normalized> normalized;
    if (stage == Stage::complete) normalized = BridgeAPIRequestContext::normalize(rawRequest);
    const auto startedAt = dependencies.support.now();
    // Stays "unparsed" when route parsing throws, so the recorded route name shows where the
    // failure happened.
    std::string routeName(rawValue(Key::unparsed));
    std::optional<BridgeAPIRouteHandlerResult> result;
    std::exception_ptr failure;
    try {
        const HTTPRequest& subject = normalized ? normalized->request : rawRequest;
        const BridgeAPIRoute route = dependencies.inputAdapter.route(subject);
        routeName = std::string(rawValue(route.key));
        authenticate(route.key, subject, stage);
        // Returning here happens before anything is normalised or recorded. The complete request
        // is recorded later, by process().
        if (stage == Stage::head && !isAnsweredWithoutBody(route.key)) return std::nullopt;
        // Reached at the head stage only for a route answered without its body, such as notFound
        // or disabledPDFSubmit.
        if (!normalized) normalized = BridgeAPIRequestContext::normalize(rawRequest);
        result = BridgeAPIRouteHandler(dependencies).handle(route, normalized->request);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure before normalisation, for example a refused head, still needs the request
    // identifier for its reply and its record.
    if (!normalized) normalized = BridgeAPIRequestContext::normalize(rawRequest);
    const auto& [request, context] = *normalized;

    if (result) {
        // Every success reply carries the settled request identifier in its header.
        HTTPResponse response = result->response.settingHeader(Header::requestID, context.requestID);
        recorder.recordCompletion(request, routeName, response, result->reasonCode, startedAt);
        if (result->auditEvent && dependencies.support.audit.record) dependencies.support.audit.record(*result->auditEvent);
        return response;
    }
    // Failure path: the captured exception decides the status code, the error code and the
    // message.
    const BridgeAPIErrorMapping mapping = BridgeAPIErrorMapper::map(failure);
    HTTPResponse response = BridgeAPIResponseMapper::errorResponse(mapping).settingHeader(Header::requestID, context.requestID);
    // A failure of the bridge itself says on its line what it was; a refusal's reason code says enough.
    const std::optional<std::string> cause =
        mapping.statusCode >= 500 ? BridgeAPIErrorMapper::failureCause(failure) : std::nullopt;
    // The error code serves as the reason code, and the cause is passed only for failures of 500
    // and above.
    recorder.recordCompletion(request, routeName, response, std::string(BridgeAPIConstants::rawValue(mapping.errorCode)), startedAt,
                              cause);
    // Unlike a success, which is audited only when the handler supplies an event, every failure is
    // audited whenever an audit sink is set.
    if (dependencies.support.audit.record)
        dependencies.support.audit.record(BridgeAPIRequestRecorder::rejectedAuditEvent(request, routeName, mapping));
    return response;
}

} // namespace zephrin

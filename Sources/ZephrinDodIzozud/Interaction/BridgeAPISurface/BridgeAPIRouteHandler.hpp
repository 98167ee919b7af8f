// Answers one parsed route of the bridge API after the router's gate: calls exactly the dependency
// callbacks the route needs, in a fixed order, builds the reply and the route's success audit event.
// It checks no credentials and catches no error: a failing callback's error goes to the router
// unchanged. A value made per request; takes no lock; safe on any pool thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouterDependencies.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRoute.hpp"

#include <optional>
#include <string>

namespace zephrin {

struct BridgeAPIRouteHandlerResult {
    HTTPResponse response;
    // The reason code of a route that the handler itself refuses (the disabled submission route).
    std::optional<std::string> reasonCode;
    std::optional<BridgeAPIAuditEvent> auditEvent;
};

class BridgeAPIRouteHandler {
public:
    explicit BridgeAPIRouteHandler(const BridgeAPIRequestRouterDependencies& dependencies) : dependencies_(dependencies) {}

    // The reply and audit event of route. Throws the error of the callback that failed,
    // BridgeError::queueNotFound for a queue the service does not know (quality capability and job
    // routes), BridgeError::missingQueueHeader for a capability refresh without a queue.
    BridgeAPIRouteHandlerResult handle(const BridgeAPIRoute& route, const HTTPRequest& request) const;

    // The six local pairing routes. Throws the pairing callback's error; BridgeError::invalidRequest
    // for any other route.
    BridgeAPIRouteHandlerResult handleLocalPairing(const BridgeAPIRoute& route, const HTTPRequest& request) const;

    // The six print-task routes: the hello from the dependencies, the other five through their
    // callbacks, each reply with its audit outcome and first stable reason. Throws the callback's
    // error; BridgeError::invalidRequest for any other route.
    BridgeAPIRouteHandlerResult handlePrintTaskInterop(const BridgeAPIRoute& route, const HTTPRequest& request) const;

    // The audit event that a successful call of key records (route_not_found for unparsed and notFound).
    static BridgeAPIAuditEventName auditEventName(BridgeAPIRouteKey key);

private:
    // The result of an answered route: the success audit event with outcome and reason code.
    static BridgeAPIRouteHandlerResult answered(const BridgeAPIRoute& route, const HTTPRequest& request, HTTPResponse response,
                                                BridgeAPIAuditOutcome outcome = BridgeAPIAuditOutcome::accepted,
                                                std::optional<std::string> reasonCode = std::nullopt);
    // Throws BridgeError::queueNotFound unless the service resolved a queue of exactly this name.
    void requireKnownQueue(const std::string& queueName) const;

    const BridgeAPIRequestRouterDependencies& dependencies_;
};

} // namespace zephrin

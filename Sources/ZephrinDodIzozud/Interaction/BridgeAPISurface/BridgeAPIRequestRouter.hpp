// The one entry from the HTTP server into the bridge API. For each request it normalises the request
// identifier, parses the route, applies the route's authentication requirement, hands the route to
// the route handler, turns any failure into the JSON error reply, stamps the reply with the request
// identifier and records the request and its audit event. It never fails: every path ends in a reply.
// A value without mutable state whose copies share the dependencies; any number of calls may run at
// once on the pools' threads.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHeadFilter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouterDependencies.hpp"

#include <memory>
#include <optional>

namespace zephrin {

class BridgeAPIRequestRouter {
public:
    using Dependencies = BridgeAPIRequestRouterDependencies;

    explicit BridgeAPIRequestRouter(Dependencies dependencies);

    // The reply to a complete request.
    HTTPResponse process(const HTTPRequest& request) const;

    // The reply to a request that can be answered from its head alone, before its body is read: a
    // route that does not exist, the disabled submission route, a job route without its identifiers,
    // a local-control request the gate refuses, and a protected route whose token the quick token
    // screen refuses. None when the route needs its body; the complete request then goes to
    // process(), which checks it in full. A request is recorded once, by whichever answers it. Does
    // no I/O and never waits, so it may run on an event loop.
    std::optional<HTTPResponse> answerBeforeBody(const HTTPRequest& head) const;

    // The HTTP server's head filter over answerBeforeBody, holding a copy of this router; a head whose
    // screening fails goes on to the full check. Its body allowance is BridgeAPIRequestBodyAllowance's.
    LocalHTTPRequestHeadFilter headFilter() const;

    const Dependencies& dependencies() const { return *dependencies_; }

private:
    enum class Stage { head, complete };

    // Both entries: none only at the head stage, for a route that needs its body.
    std::optional<HTTPResponse> route(const HTTPRequest& request, Stage stage) const;
    // Throws what the route's authentication requirement refuses; at the head stage a token is only
    // screened.
    void authenticate(BridgeAPIRouteKey key, const HTTPRequest& request, Stage stage) const;

    std::shared_ptr<const Dependencies> dependencies_;
};

} // namespace zephrin

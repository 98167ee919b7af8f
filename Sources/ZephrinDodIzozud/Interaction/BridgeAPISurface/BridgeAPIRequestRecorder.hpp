// Records every answered request of the bridge API: a diagnostics request event, a log event and a
// metrics event through the router's support, and builds the audit events of answered and refused
// requests. Holds nothing of its own; safe from any thread (the store and sinks guard themselves).
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouterDependencies.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

class BridgeAPIRequestRecorder {
public:
    explicit BridgeAPIRequestRecorder(const BridgeAPIRequestRouterDependencies::Support& support) : support_(support) {}

    // Records the diagnostics, log and metrics events of an answered request, in that order; the
    // duration runs from startedAt to now. A failure's cause goes to the log event's message only.
    void recordCompletion(const HTTPRequest& request, std::string_view routeName, const HTTPResponse& response,
                          const std::optional<std::string>& reasonCode, std::chrono::system_clock::time_point startedAt,
                          const std::optional<std::string>& failureCause = std::nullopt) const;

    // The audit event of a refused or failed request: auth_rejected for the three authentication
    // codes, request_rejected otherwise; rejected below status 500, failed from 500 on.
    static BridgeAPIAuditEvent rejectedAuditEvent(const HTTPRequest& request, std::string_view routeName,
                                                  const BridgeAPIErrorMapping& mapping);

    // An audit event of request with the identifiers, path and client address read from it.
    static BridgeAPIAuditEvent auditEvent(BridgeAPIAuditEventName name, BridgeAPIAuditOutcome outcome, const HTTPRequest& request,
                                          std::string_view routeName, int statusCode, std::optional<std::string> reasonCode);

    // The request identifier by the reading rule: the header's value when it is a safe identifier,
    // else "bridge-unknown".
    static std::string requestID(const HTTPRequest& request);
    // The submission identifier when the header holds a safe identifier; none otherwise.
    static std::optional<std::string> submissionID(const HTTPRequest& request);
    // The path without its query; the whole target when that leaves nothing.
    static std::string recordedPath(std::string_view target);

private:
    const BridgeAPIRequestRouterDependencies::Support& support_;
};

} // namespace zephrin

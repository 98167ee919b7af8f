/*
 * Turns a finished bridge API request into its records. For each completion, recordCompletion
 * writes the diagnostics store's entry and, when their callbacks are set, a log event and a
 * metrics event. auditEvent and rejectedAuditEvent build audit events for a caller to send. The
 * request and submission IDs come from headers screened by safeIdentifier, and the recorded path
 * drops the query.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRecorder.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"

namespace zephrin {

namespace {

using BridgeAPIConstants::ErrorCode;

// For example, 503 gives error, 404 gives warning, and 302 gives info.
BridgeAPILogLevel logLevel(int statusCode) {
    if (statusCode >= 500) return BridgeAPILogLevel::error;
    if (statusCode >= 400) return BridgeAPILogLevel::warning;
    return BridgeAPILogLevel::info;
}

} // namespace

std::string BridgeAPIRequestRecorder::requestID(const HTTPRequest& request) {
    // A missing header, or one that safeIdentifier refuses, gives the shared unknown request ID.
    return BridgeAPIRequestContext::safeIdentifier(request.headerValue(BridgeAPIConstants::Header::requestID))
        .value_or(std::string(BridgeAPIRequestContext::unknownRequestID));
}

std::optional<std::string> BridgeAPIRequestRecorder::submissionID(const HTTPRequest& request) {
    return BridgeAPIRequestContext::safeIdentifier(request.headerValue(BridgeAPIConstants::Header::submissionID));
}

std::string BridgeAPIRequestRecorder::recordedPath(std::string_view target) {
    const std::string_view path = BridgeAPIRequestTarget::pathWithoutQuery(target);
    // The whole target is kept when removing the query leaves no path.
    return std::string(path.empty() ? target : path);
}

void BridgeAPIRequestRecorder::recordCompletion(const HTTPRequest& request, std::string_view routeName, const HTTPResponse& response,
                                                const std::optional<std::string>& reasonCode,
                                                std::chrono::system_clock::time_point startedAt,
                                                const std::optional<std::string>& failureCause) const {
    // The duration is measured first, so the recording below does not count toward it. The
    // diagnostics entry reads the clock a second time for its own time stamp.
    const double durationMilliseconds = std::chrono::duration<double, std::milli>(support_.now() - startedAt).count();
    const std::string id = requestID(request);
    const std::optional<std::string> submission = submissionID(request);
    const std::string path = recordedPath(request.path);
    const auto requestBodyBytes = static_cast<std::int64_t>(request.body.size());
    const auto responseBodyBytes = static_cast<std::int64_t>(response.bodySize());

    // The diagnostics store is written for every completion, even when no logger or metrics
    // callback is set.
    support_.diagnostics.store().record({support_.now(), id, submission, std::string(routeName), request.method, response.statusCode,
                                         reasonCode, durationMilliseconds, requestBodyBytes, responseBodyBytes});
    if (support_.logger.record)
        support_.logger.record({logLevel(response.statusCode), id, submission, std::string(routeName), request.method, path,
                                response.statusCode, reasonCode, durationMilliseconds, failureCause});
    if (support_.metrics.record)
        support_.metrics.record({id, submission, std::string(routeName), request.method, path, response.statusCode, reasonCode,
                                 durationMilliseconds, requestBodyBytes, responseBodyBytes});
}

BridgeAPIAuditEvent BridgeAPIRequestRecorder::auditEvent(BridgeAPIAuditEventName name, BridgeAPIAuditOutcome outcome,
                                                         const HTTPRequest& request, std::string_view routeName, int statusCode,
                                                         std::optional<std::string> reasonCode) {
    return {name,          outcome,       requestID(request),    submissionID(request), std::string(routeName), request.method,
            recordedPath(request.path), request.clientAddress, statusCode,            std::move(reasonCode)};
}

BridgeAPIAuditEvent BridgeAPIRequestRecorder::rejectedAuditEvent(const HTTPRequest& request, std::string_view routeName,
                                                                 const BridgeAPIErrorMapping& mapping) {
    // These three error codes count as authentication failures. For example, unauthorized at 401
    // gives authRejected with the outcome rejected, and another code at 503 gives requestRejected
    // with the outcome failed.
    const bool isAuthentication = mapping.errorCode == ErrorCode::unauthorized || mapping.errorCode == ErrorCode::pairingCodeRequired ||
                                  mapping.errorCode == ErrorCode::pairingCodeInvalid;
    return auditEvent(isAuthentication ? BridgeAPIAuditEventName::authRejected : BridgeAPIAuditEventName::requestRejected,
                      mapping.statusCode < 500 ? BridgeAPIAuditOutcome::rejected : BridgeAPIAuditOutcome::failed, request, routeName,
                      mapping.statusCode, std::string(BridgeAPIConstants::rawValue(mapping.errorCode)));
}

} // namespace zephrin

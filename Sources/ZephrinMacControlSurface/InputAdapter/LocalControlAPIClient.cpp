/*
 * Talks to the local bridge's control HTTP API for health, printer lists, printer capability and
 * pairing, through an injected data loader. Every call goes through requestData, which times the
 * transfer and records a latency metric and an audit event, plus an error log line on failure. It
 * also turns loader failures and non-200 statuses into API errors. Each call's completion then
 * decodes the body with decodedReply. When a URL from the configuration is absent or cannot be
 * built, the call completes with invalidEndpoint and sends no request.
 */
#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"

#include <utility>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

namespace zephrin {
namespace {

namespace Path = BridgeAPIConstants::LocalControlPath;
namespace Method = BridgeAPIConstants::Method;
namespace Query = BridgeAPIConstants::Query;

constexpr std::string_view metricPrefix = "mac_control_api_latency_ms.";
constexpr std::string_view auditPrefix = "mac_control_api.";

// Records the metric and audit of one transfer, and the error log line of a failed one, in that order.
struct TransferRecorder {
    std::shared_ptr<MacControlEventRecording> recorder;
    WallClock now;
    std::string operationName;
    // Read when the request is issued, so the elapsed time covers the whole load up to the
    // callback.
    MacControlTimePoint start;

    // Reads the clock again on each call, so the metric and each event carry slightly different
    // times.
    double elapsedMilliseconds() const { return std::chrono::duration<double, std::milli>(now() - start).count(); }

    void succeeded() const {
        recorder->recordMetric(MacControlMetricEvent{std::string(metricPrefix) + operationName, elapsedMilliseconds(), std::nullopt, now()});
        recorder->recordAudit(MacControlAuditEvent{std::string(auditPrefix) + operationName,
                                                   std::string(rawValue(MacControlAuditOutcome::succeeded)), std::nullopt, now()});
    }

    void failed(MacControlErrorCode code) const {
        const std::string reason(rawValue(code));
        recorder->recordMetric(MacControlMetricEvent{std::string(metricPrefix) + operationName, elapsedMilliseconds(), reason, now()});
        recorder->recordAudit(MacControlAuditEvent{std::string(auditPrefix) + operationName,
                                                   std::string(rawValue(MacControlAuditOutcome::failed)), reason, now()});
        // The log line holds only the operation name and the reason code, not the error's
        // description.
        recorder->recordLog(MacControlLogEvent("error", "Mac control API " + operationName + " failed", reason, now()));
    }
};

// Views the bytes without copying; the view is valid only while bytes lives.
std::string_view asView(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// The reply decoded by decode and accepted by accept, or invalidResponse.
template <class Value, class Decode, class Accept>
MacControlAPIResult<Value> decodedReply(const MacControlAPIResult<QByteArray>& body, Decode decode, Accept accept) {
    // Transfer errors pass through unchanged, so decode runs only on a 200 body.
    if (!body.hasValue()) return body.error();
    try {
        auto reply = decode(asView(body.value()));
        // A reply whose message is not the ok value, or that accept rejects, counts as invalid
        // even though it decoded.
        if (reply.message != BridgeAPIConstants::ResponseValue::ok || !accept(reply)) return MacControlAPIError::invalidResponse();
        return MacControlAPIResult<Value>(std::move(reply));
    } catch (const JSONDecodingError&) {
        return MacControlAPIError::invalidResponse();
    }
}

MacControlPrinterList summaries(const BridgeLocalPrinterStatusResponse& reply) {
    MacControlPrinterList printers;
    printers.reserve(reply.printers.size());
    // Keeps the reply's order, converting each item through MacControlPrinterSummary::from.
    for (const BridgeLocalPrinterStatusItem& item : reply.printers) printers.push_back(MacControlPrinterSummary::from(item));
    return printers;
}

// "pairing-" and the path with every "/" replaced by "-".
std::string pairingOperationName(std::string_view path) {
    // A path "/a/b" gives "pairing--a-b", because the leading slash becomes a dash too.
    std::string name = "pairing-" + std::string(path);
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

} // namespace

LocalControlAPIClient::LocalControlAPIClient(MacControlConfiguration configuration,
                                             std::shared_ptr<const MacControlDataLoading> dataLoader,
                                             std::shared_ptr<MacControlEventRecording> eventRecorder, WallClock now)
    : configuration_(std::move(configuration)),
      dataLoader_(dataLoader ? std::move(dataLoader) : std::make_shared<const MacControlNetworkDataLoader>()),
      eventRecorder_(std::move(eventRecorder)), now_(std::move(now)) {}

void LocalControlAPIClient::requestData(std::string operationName, const QUrl& url, std::string_view method, double timeoutSeconds,
                                        BodyCompletion completion) const {
    // The recorder is moved into the loader's callback, which keeps the operation name and start
    // time alive until the callback runs.
    TransferRecorder record{eventRecorder_, now_, std::move(operationName), now_()};
    const MacControlHTTPRequest request{url, std::string(method), timeoutSeconds};
    dataLoader_->load(request, [record = std::move(record), completion = std::move(completion)](auto outcome) {
        if (!outcome.hasValue()) {
            const MacControlDataLoaderFailure& failure = outcome.error();
            // An API error supplied by the loader is used as is; otherwise the loader's
            // description is sanitized before it becomes a transportFailed error.
            const MacControlAPIError error = failure.apiError
                ? *failure.apiError
                : MacControlAPIError::transportFailed(MacControlErrorSanitizer::sanitize(failure.description));
            record.failed(error.reasonCode());
            completion(error);
            return;
        }
        const MacControlHTTPReply& reply = outcome.value();
        if (!reply.statusCode || *reply.statusCode != BridgeAPIConstants::HTTPStatus::ok) {
            // A non-200 status becomes unexpectedStatus with that code; a reply with no status at
            // all becomes invalidResponse.
            const MacControlAPIError error =
                reply.statusCode ? MacControlAPIError::unexpectedStatus(*reply.statusCode) : MacControlAPIError::invalidResponse();
            record.failed(error.reasonCode());
            completion(error);
            return;
        }
        // Success is recorded as soon as the status is 200, before the body is decoded, so a later
        // decoding failure adds no failed event.
        record.succeeded();
        completion(reply.body);
    });
}

void LocalControlAPIClient::health(MacControlAPICompletion<BridgeHealthResponse> completion) const {
    requestData("health", configuration_.defaultHealthURL, Method::get, readTimeoutSeconds,
                [completion = std::move(completion)](MacControlAPIResult<QByteArray> body) {
                    // Health accepts any decoded reply whose message is the ok value.
                    completion(decodedReply<BridgeHealthResponse>(body, BridgeHealthResponse::decode, [](const auto&) { return true; }));
                });
}

void LocalControlAPIClient::printerListRequest(std::string operationName, const std::optional<QUrl>& url, std::string_view method,
                                               double timeoutSeconds, MacControlAPICompletion<MacControlPrinterList> completion) const {
    // An absent URL completes at once with invalidEndpoint and records no metric or audit.
    if (!url) {
        completion(MacControlAPIError::invalidEndpoint());
        return;
    }
    requestData(std::move(operationName), *url, method, timeoutSeconds,
                [completion = std::move(completion)](MacControlAPIResult<QByteArray> body) {
                    const auto reply = decodedReply<BridgeLocalPrinterStatusResponse>(body, BridgeLocalPrinterStatusResponse::decode,
                                                                                      [](const auto&) { return true; });
                    if (!reply.hasValue()) completion(reply.error());
                    else completion(summaries(reply.value()));
                });
}

void LocalControlAPIClient::localPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const {
    // Uses the configured printers URL as it stands, whereas the refresh calls build theirs from
    // the health URL.
    printerListRequest("local-printers", configuration_.defaultLocalPrintersURL, Method::get, readTimeoutSeconds, std::move(completion));
}

void LocalControlAPIClient::refreshLocalPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const {
    // A POST with the longer rescan time-out, to a URL built from the health URL and the refresh
    // path with no query.
    printerListRequest("local-printers-refresh", MacControlEndpointBuilder::url(configuration_.defaultHealthURL, Path::refreshPrinters, {}),
                       Method::post, rescanTimeoutSeconds, std::move(completion));
}

void LocalControlAPIClient::refreshPrinterCapability(const std::string& queueName,
                                                     MacControlAPICompletion<MacControlPrinterSummary> completion) const {
    const auto url = MacControlEndpointBuilder::url(configuration_.defaultHealthURL, Path::refreshPrinterCapability,
                                                    {{std::string(Query::queue), queueName}});
    if (!url) {
        completion(MacControlAPIError::invalidEndpoint());
        return;
    }
    requestData("local-printer-capability-refresh", *url, Method::post, rescanTimeoutSeconds,
                [completion = std::move(completion)](MacControlAPIResult<QByteArray> body) {
                    const auto reply = decodedReply<BridgeLocalPrinterStatusResponse>(
                        body, BridgeLocalPrinterStatusResponse::decode, [](const auto& list) { return !list.printers.empty(); });
                    if (!reply.hasValue()) completion(reply.error());
                    else completion(MacControlPrinterSummary::from(reply.value().printers.front()));
                });
}

void LocalControlAPIClient::pairingRequest(std::string_view method, std::string_view path,
                                           std::vector<MacControlEndpointBuilder::QueryItem> queryItems,
                                           MacControlAPICompletion<MacControlPairingState> completion) const {
    // The health URL is the base for every pairing path.
    const auto url = MacControlEndpointBuilder::url(configuration_.defaultHealthURL, path, queryItems);
    if (!url) {
        completion(MacControlAPIError::invalidEndpoint());
        return;
    }
    // All pairing calls share one time-out and name their metric and audit events after the path.
    requestData(pairingOperationName(path), *url, method, pairingTimeoutSeconds,
                [completion = std::move(completion)](MacControlAPIResult<QByteArray> body) {
                    completion(decodedReply<MacControlPairingState>(body, MacControlPairingState::decode, [](const auto&) { return true; }));
                });
}

void LocalControlAPIClient::pairingStatus(bool loadPairedDevices, MacControlAPICompletion<MacControlPairingState> completion) const {
    std::vector<MacControlEndpointBuilder::QueryItem> query;
    // The load-devices flag is added only on request; otherwise the URL carries no query.
    if (loadPairedDevices) query.emplace_back(Query::loadDevices, BridgeAPIConstants::Flag::enabled);
    pairingRequest(Method::get, Path::pairingStatus, std::move(query), std::move(completion));
}

void LocalControlAPIClient::refreshPairingCode(MacControlAPICompletion<MacControlPairingState> completion) const {
    pairingRequest(Method::post, Path::pairingRefreshCode, {}, std::move(completion));
}

void LocalControlAPIClient::setPairingAllowed(bool allowed, MacControlAPICompletion<MacControlPairingState> completion) const {
    // The flag picks between the enable and disable paths; neither path carries a query.
    pairingRequest(Method::post, allowed ? Path::pairingEnable : Path::pairingDisable, {}, std::move(completion));
}

void LocalControlAPIClient::removePairedDevice(const std::string& id, MacControlAPICompletion<MacControlPairingState> completion) const {
    // The device id goes into the query under the device-id key.
    pairingRequest(Method::post, Path::pairingRemoveDevice, {{std::string(Query::deviceID), id}}, std::move(completion));
}

void LocalControlAPIClient::removeAllPairedDevices(MacControlAPICompletion<MacControlPairingState> completion) const {
    pairingRequest(Method::post, Path::pairingRemoveAllDevices, {}, std::move(completion));
}

} // namespace zephrin

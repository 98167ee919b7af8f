/*
 * Decides which router events become output lines and wires the three sinks to one shared gate.
 * Failures, slow metric events, and audit events that are not accepted or not routine always pass.
 * Routine successes go through per-key counters, so only the first of each run of twenty with the
 * same kind, method, route and status is written.
 */
#include "ZephrinDodIzozud/Bootstrap/BridgeAPIProductionObservability.hpp"

#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILogFormatter.hpp"

#include <algorithm>
#include <array>

namespace zephrin {
namespace {

// The audit names of routine reads and refusals, sampled when accepted.
constexpr std::array sampledAuditNames{
    BridgeAPIAuditEventName::healthChecked,         BridgeAPIAuditEventName::localPrinterStatusRead,
    BridgeAPIAuditEventName::pairingManagementRead, BridgeAPIAuditEventName::qualityCapabilityRead,
    BridgeAPIAuditEventName::jobStatusRead,         BridgeAPIAuditEventName::rasterRendered,
    BridgeAPIAuditEventName::ticketResolved,        BridgeAPIAuditEventName::routeNotFound,
    BridgeAPIAuditEventName::authRejected,          BridgeAPIAuditEventName::requestRejected,
    BridgeAPIAuditEventName::disabledPDFSubmitRejected,
};

// "<word>:<method>:<route>:<status>", one counter per method, route and status of each outlet.
std::string sampleKey(std::string_view word, const std::string& method, const std::string& routeName, int statusCode) {
    // The leading word keeps the log, metric and audit counters of the same request apart, so each
    // outlet samples on its own.
    return std::string(word) + ":" + method + ":" + routeName + ":" + std::to_string(statusCode);
}

// Any status up to 399, redirects included, counts as a success. For example, 404 and 500 are
// never sampled.
constexpr bool isSuccess(int statusCode) { return statusCode <= 399; }

} // namespace

bool BridgeAPIProductionObservabilityGate::sampledSuccess(const std::string& key) {
    MutexLock lock(mutex_);
    std::int64_t& count = successCounters_[key];
    const std::int64_t previous = count;
    // The counter cycles from 0 to 19. Call 1 sees 0 and passes; call 20 sees 19 and resets it to
    // 0; call 21 sees 0 and passes again.
    count = previous + 1 < successSampleRate ? previous + 1 : 0;
    return previous == 0;
}

bool BridgeAPIProductionObservabilityGate::shouldRecordAudit(const BridgeAPIAuditEvent& event) {
    // Refused or failed audit events, and accepted ones whose name is not in the routine list, are
    // written without sampling.
    if (event.outcome != BridgeAPIAuditOutcome::accepted) return true;
    if (std::ranges::find(sampledAuditNames, event.name) == sampledAuditNames.end()) return true;
    return sampledSuccess(sampleKey("audit", event.method, event.routeName, event.statusCode));
}

bool BridgeAPIProductionObservabilityGate::shouldRecordLog(const BridgeAPILogEvent& event) {
    return !isSuccess(event.statusCode) || sampledSuccess(sampleKey("log", event.method, event.routeName, event.statusCode));
}

bool BridgeAPIProductionObservabilityGate::shouldRecordMetric(const BridgeAPIMetricsEvent& event) {
    // Only metric events look at duration. A successful request taking 500 ms or more is always
    // written; faster successes are sampled.
    if (!isSuccess(event.statusCode) || event.durationMilliseconds >= slowRequestThresholdMilliseconds) return true;
    return sampledSuccess(sampleKey("metric", event.method, event.routeName, event.statusCode));
}

BridgeAPIRequestRouterDependencies::Support BridgeAPIProductionObservability::makeSupport(BridgeAPIConfiguration configuration,
                                                                                          BridgeAPIAuthPolicy authPolicy,
                                                                                          std::function<void(std::string)> writeLine,
                                                                                          WallClock now) {
    auto gate = std::make_shared<BridgeAPIProductionObservabilityGate>();
    // The gate is asked once per event, so the log line and its optional failure line are written
    // together or not at all.
    BridgeAPILogger logger{[gate, writeLine](const BridgeAPILogEvent& event) {
        if (!gate->shouldRecordLog(event)) return;
        writeLine(BridgeAPILogFormatter::logLine(event));
        if (auto failure = BridgeAPILogFormatter::failureLine(event)) writeLine(std::move(*failure));
    }};
    BridgeAPIMetricsRecorder metrics{[gate, writeLine](const BridgeAPIMetricsEvent& event) {
        if (gate->shouldRecordMetric(event)) writeLine(BridgeAPILogFormatter::metricLine(event));
    }};
    BridgeAPIAuditSink audit{[gate, writeLine](const BridgeAPIAuditEvent& event) {
        if (gate->shouldRecordAudit(event)) writeLine(BridgeAPILogFormatter::auditLine(event));
    }};
    // Diagnostics get a new store of their own and are not gated.
    BridgeAPIDiagnostics diagnostics(configuration, authPolicy, std::make_shared<BridgeAPIDiagnosticStore>(), now);
    return {std::move(configuration), std::move(logger), std::move(diagnostics), std::move(metrics), std::move(audit), std::move(now)};
}

} // namespace zephrin

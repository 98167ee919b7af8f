// The bridge API's production outlets: each log, metrics or audit event of the router becomes at
// most one line on the service's standard output. Routine successes are sampled so that polling
// (health, printer lists, job status) costs one line in twenty: of every 20 successful requests with
// the same method, route and status, only the first is written; errors, slow requests (metric lines)
// and audit events that are not routine successes always are.
//
// BridgeAPIProductionObservabilityGate is shared by the three sinks of one router and called from the
// pools' threads, several at once: one lock guards its counters, held only to read and update one.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouterDependencies.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zephrin {

class BridgeAPIProductionObservabilityGate {
public:
    static constexpr std::int64_t successSampleRate = 20;
    static constexpr double slowRequestThresholdMilliseconds = 500.0;

    BridgeAPIProductionObservabilityGate() = default;
    BridgeAPIProductionObservabilityGate(const BridgeAPIProductionObservabilityGate&) = delete;
    BridgeAPIProductionObservabilityGate& operator=(const BridgeAPIProductionObservabilityGate&) = delete;

    // True for the 1st, 21st, 41st, ... call with key. Counters are never removed.
    bool sampledSuccess(const std::string& key) ZEPHRIN_EXCLUDES(mutex_);
    // True for every audit event that is not accepted or not of a routine name; the routine accepted
    // ones are sampled under "audit:<method>:<route>:<status>".
    bool shouldRecordAudit(const BridgeAPIAuditEvent& event);

    bool shouldRecordLog(const BridgeAPILogEvent& event);
    bool shouldRecordMetric(const BridgeAPIMetricsEvent& event);

private:
    Mutex mutex_;
    std::map<std::string, std::int64_t> successCounters_ ZEPHRIN_GUARDED_BY(mutex_);
};

namespace BridgeAPIProductionObservability {

// The router's support: the configuration, three sinks that share one new gate and hand their lines
// to writeLine, and diagnostics with a new store of 100 events over the configuration and policy.
// writeLine is called only for events the gate lets through; it must be safe from any thread.
BridgeAPIRequestRouterDependencies::Support makeSupport(BridgeAPIConfiguration configuration, BridgeAPIAuthPolicy authPolicy,
                                                         std::function<void(std::string)> writeLine, WallClock now);

} // namespace BridgeAPIProductionObservability

} // namespace zephrin

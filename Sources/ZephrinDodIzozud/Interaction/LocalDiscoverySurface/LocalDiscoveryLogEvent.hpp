// What local discovery reports to its three outlets (log, metrics, audit) for each step, and the
// outlets themselves. Plain values; an outlet is called from any thread (the publisher's queue or
// the DNS-SD notification thread) and must return quickly without calling back into local discovery.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublicationEvent.hpp"

namespace zephrin {

// The publisher logs at error only for publishFailed steps and at info for every other step.
enum class LocalDiscoveryLogLevel { info, error };

// One text form per level, looked up by rawValue.
inline constexpr RawValueTable<LocalDiscoveryLogLevel, 2> localDiscoveryLogLevelTable{{{
    {LocalDiscoveryLogLevel::info, "info"},
    {LocalDiscoveryLogLevel::error, "error"},
}}};

// requested covers both accepted and rejected publications; stopped covers stopPublishing.
enum class LocalDiscoveryAuditEventName { bonjourPublishRequested, bonjourPublishStopped };

inline constexpr RawValueTable<LocalDiscoveryAuditEventName, 2> localDiscoveryAuditEventNameTable{{{
    {LocalDiscoveryAuditEventName::bonjourPublishRequested, "local_discovery.bonjour_publish_requested"},
    {LocalDiscoveryAuditEventName::bonjourPublishStopped, "local_discovery.bonjour_publish_stopped"},
}}};

enum class LocalDiscoveryAuditOutcome { accepted, rejected };

inline constexpr RawValueTable<LocalDiscoveryAuditOutcome, 2> localDiscoveryAuditOutcomeTable{{{
    {LocalDiscoveryAuditOutcome::accepted, "accepted"},
    {LocalDiscoveryAuditOutcome::rejected, "rejected"},
}}};

// Overloads chosen by argument type, so every enum here gets its text through the same name.
constexpr std::string_view rawValue(LocalDiscoveryLogLevel level) { return localDiscoveryLogLevelTable.rawValue(level); }
constexpr std::string_view rawValue(LocalDiscoveryAuditEventName name) { return localDiscoveryAuditEventNameTable.rawValue(name); }
constexpr std::string_view rawValue(LocalDiscoveryAuditOutcome outcome) { return localDiscoveryAuditOutcomeTable.rawValue(outcome); }

// port is a plain integer, so a step without a port logs 0. message always holds text, since the
// publisher substitutes a default sentence when an event has none.
struct LocalDiscoveryLogEvent {
    LocalDiscoveryLogLevel level;
    std::string moduleName;
    int serviceCount = 0;
    std::uint16_t port = 0;   // 0 when the step has no port
    std::optional<std::string> reasonCode;
    std::string message;

    friend bool operator==(const LocalDiscoveryLogEvent&, const LocalDiscoveryLogEvent&) = default;
};

// Unlike the log and audit events, metrics keep the publication event name and leave port
// optional.
struct LocalDiscoveryMetricsEvent {
    LocalDiscoveryPublicationEventName name;
    std::string moduleName;
    int serviceCount = 0;
    std::optional<std::uint16_t> port;
    std::optional<std::string> reasonCode;

    friend bool operator==(const LocalDiscoveryMetricsEvent&, const LocalDiscoveryMetricsEvent&) = default;
};

// The stop event carries 0 for serviceCount and port. reasonCode is set only on rejected outcomes.
struct LocalDiscoveryAuditEvent {
    LocalDiscoveryAuditEventName name;
    LocalDiscoveryAuditOutcome outcome;
    std::string moduleName;
    int serviceCount = 0;
    std::uint16_t port = 0;
    std::optional<std::string> reasonCode;

    friend bool operator==(const LocalDiscoveryAuditEvent&, const LocalDiscoveryAuditEvent&) = default;
};

// Each outlet is a single std::function. Calling an empty one throws std::bad_function_call, so
// every outlet needs a target before the publisher records anything.
struct LocalDiscoveryLogger {
    std::function<void(const LocalDiscoveryLogEvent&)> record;
};

struct LocalDiscoveryMetricsRecorder {
    std::function<void(const LocalDiscoveryMetricsEvent&)> record;
};

struct LocalDiscoveryAuditSink {
    std::function<void(const LocalDiscoveryAuditEvent&)> record;
};

} // namespace zephrin

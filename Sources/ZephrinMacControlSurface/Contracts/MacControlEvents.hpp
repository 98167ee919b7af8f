// The three kinds of events that the control library records (log lines, metrics, audit records),
// the recording interface that receives them, and the diagnostic snapshot built from a recorder.
// Events are plain values; recorders are shared objects that must accept events from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ZephrinMacControlSurface/Contracts/MacControlErrorCode.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlServiceState.hpp"

namespace zephrin {

using MacControlTimePoint = std::chrono::system_clock::time_point;

struct MacControlLogEvent {
    std::string level;
    std::string message;   // already sanitized
    std::optional<std::string> reasonCode;
    MacControlTimePoint occurredAt;

    // Stores message passed through MacControlErrorSanitizer::sanitize.
    MacControlLogEvent(std::string level, std::string_view message, std::optional<std::string> reasonCode,
                       MacControlTimePoint occurredAt);

    friend bool operator==(const MacControlLogEvent&, const MacControlLogEvent&) = default;
};

struct MacControlMetricEvent {
    std::string name;
    double value = 0;
    std::optional<std::string> reasonCode;
    MacControlTimePoint occurredAt;

    friend bool operator==(const MacControlMetricEvent&, const MacControlMetricEvent&) = default;
};

struct MacControlAuditEvent {
    std::string name;
    std::string outcome;   // the raw value of a MacControlAuditOutcome
    std::optional<std::string> reasonCode;
    MacControlTimePoint occurredAt;

    friend bool operator==(const MacControlAuditEvent&, const MacControlAuditEvent&) = default;
};

// What a recorder holds now, with the app's own view of the service. The dropped counts say how
// many of the oldest events the bounded recorder has let go.
struct MacControlDiagnosticSnapshot {
    MacControlServiceState serviceState = MacControlServiceState::checking;
    std::int64_t printerCount = 0;
    bool hasPairingState = false;
    std::optional<MacControlErrorCode> lastErrorCode;
    std::int64_t recentLogCount = 0;
    std::int64_t recentMetricCount = 0;
    std::int64_t recentAuditCount = 0;
    std::int64_t droppedLogCount = 0;
    std::int64_t droppedMetricCount = 0;
    std::int64_t droppedAuditCount = 0;

    friend bool operator==(const MacControlDiagnosticSnapshot&, const MacControlDiagnosticSnapshot&) = default;
};

// Receives the events; implementations are called from any thread and never fail.
class MacControlEventRecording {
public:
    virtual ~MacControlEventRecording() = default;
    virtual void recordLog(const MacControlLogEvent& event) = 0;
    virtual void recordMetric(const MacControlMetricEvent& event) = 0;
    virtual void recordAudit(const MacControlAuditEvent& event) = 0;
};

} // namespace zephrin

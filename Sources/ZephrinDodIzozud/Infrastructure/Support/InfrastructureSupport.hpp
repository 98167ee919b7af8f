// The recorder that every infrastructure component receives: it redacts an event's values, stamps it
// with its clock and hands it to the diagnostics ring and the logger, metrics and audit sinks.
// InfrastructureSupport is an immutable value, safe to copy and to call from any thread; copies share
// one InfrastructureDiagnostics, which guards its ring with its own mutex.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureEvent.hpp"

namespace zephrin {

// One sink for events; the logger, metrics recorder and audit sink share this shape.
struct InfrastructureEventSink {
    std::function<void(const InfrastructureEvent&)> record;

    // A sink that ignores every event.
    static InfrastructureEventSink noop();
};

using InfrastructureLogger = InfrastructureEventSink;
using InfrastructureMetricsRecorder = InfrastructureEventSink;
using InfrastructureAuditSink = InfrastructureEventSink;

// The newest events, at most capacity of them, oldest first.
class InfrastructureDiagnostics {
public:
    explicit InfrastructureDiagnostics(std::size_t capacity);
    InfrastructureDiagnostics(const InfrastructureDiagnostics&) = delete;
    InfrastructureDiagnostics& operator=(const InfrastructureDiagnostics&) = delete;

    // Appends an event and drops the oldest beyond capacity.
    void record(const InfrastructureEvent& event) ZEPHRIN_EXCLUDES(lock_);
    std::vector<InfrastructureEvent> events() const ZEPHRIN_EXCLUDES(lock_);
    std::size_t capacity() const { return capacity_; }

    // The one process-wide ring of capacity 1 behind InfrastructureSupport::noop().
    static const std::shared_ptr<InfrastructureDiagnostics>& noop();

private:
    mutable Mutex lock_;
    std::deque<InfrastructureEvent> events_ ZEPHRIN_GUARDED_BY(lock_);
    std::size_t capacity_;
};

class InfrastructureSupport {
public:
    // Requires: diagnostics is not null.
    InfrastructureSupport(InfrastructureLogger logger, InfrastructureMetricsRecorder metrics, InfrastructureAuditSink audit,
                          std::shared_ptr<InfrastructureDiagnostics> diagnostics, WallClock now = systemWallClock());

    // Records one event: every field value redacted, the time read once, then diagnostics, logger,
    // metrics and audit in that order. Never fails.
    void record(InfrastructureEventName name, InfrastructureEventCategory category, InfrastructureEventSeverity severity,
                const std::map<std::string, std::string>& fields) const;

    const std::shared_ptr<InfrastructureDiagnostics>& diagnostics() const { return diagnostics_; }

    // The support the service hands every component: no-op sinks, the shared one-event ring, the system clock.
    static const InfrastructureSupport& noop();

private:
    InfrastructureLogger logger_;
    InfrastructureMetricsRecorder metrics_;
    InfrastructureAuditSink audit_;
    std::shared_ptr<InfrastructureDiagnostics> diagnostics_;
    WallClock now_;
};

} // namespace zephrin

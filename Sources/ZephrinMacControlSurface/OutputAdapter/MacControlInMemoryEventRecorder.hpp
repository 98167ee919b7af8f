// The event recorders: MacControlInMemoryEventRecorder keeps the newest events of each kind in a
// bounded ring (an app running for weeks keeps a constant amount) and counts those it let go;
// MacControlNoopEventRecorder drops everything. Both are safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"

namespace zephrin {

class MacControlInMemoryEventRecorder final : public MacControlEventRecording {
public:
    static constexpr std::size_t defaultCapacity = 512;

    // Requires: capacity > 0.
    explicit MacControlInMemoryEventRecorder(std::size_t capacity = defaultCapacity);

    void recordLog(const MacControlLogEvent& event) override ZEPHRIN_EXCLUDES(mutex_);
    void recordMetric(const MacControlMetricEvent& event) override ZEPHRIN_EXCLUDES(mutex_);
    void recordAudit(const MacControlAuditEvent& event) override ZEPHRIN_EXCLUDES(mutex_);

    // Copies of the events kept, oldest first.
    std::vector<MacControlLogEvent> logs() const ZEPHRIN_EXCLUDES(mutex_);
    std::vector<MacControlMetricEvent> metrics() const ZEPHRIN_EXCLUDES(mutex_);
    std::vector<MacControlAuditEvent> audits() const ZEPHRIN_EXCLUDES(mutex_);

    // The app's view with the counts of events kept and dropped, read at one moment.
    MacControlDiagnosticSnapshot diagnosticSnapshot(MacControlServiceState serviceState, std::int64_t printerCount,
                                                    bool hasPairingState,
                                                    std::optional<MacControlErrorCode> lastErrorCode) const ZEPHRIN_EXCLUDES(mutex_);

private:
    template <class Event>
    struct Ring {
        std::deque<Event> events;
        std::int64_t dropped = 0;
    };
    template <class Event>
    void append(Ring<Event>& ring, const Event& event) ZEPHRIN_REQUIRES(mutex_);

    const std::size_t capacity_;
    mutable Mutex mutex_;
    Ring<MacControlLogEvent> logs_ ZEPHRIN_GUARDED_BY(mutex_);
    Ring<MacControlMetricEvent> metrics_ ZEPHRIN_GUARDED_BY(mutex_);
    Ring<MacControlAuditEvent> audits_ ZEPHRIN_GUARDED_BY(mutex_);
};

class MacControlNoopEventRecorder final : public MacControlEventRecording {
public:
    void recordLog(const MacControlLogEvent&) override {}
    void recordMetric(const MacControlMetricEvent&) override {}
    void recordAudit(const MacControlAuditEvent&) override {}
};

} // namespace zephrin

/*
 * Implements the in-memory recorder. Each record call takes the one mutex and appends to the ring
 * of its kind. Readers copy a ring under the same mutex, so they never see a half-done append.
 */
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"


namespace zephrin {

MacControlInMemoryEventRecorder::MacControlInMemoryEventRecorder(std::size_t capacity) : capacity_(capacity) {}

template <class Event>
void MacControlInMemoryEventRecorder::append(Ring<Event>& ring, const Event& event) {
    // The event is pushed first, then the oldest events are evicted while the ring is over
    // capacity. With capacity 512, the 513th event evicts the first and dropped becomes 1.
    ring.events.push_back(event);
    while (ring.events.size() > capacity_) {
        ring.events.pop_front();
        ring.dropped += 1;
    }
}

void MacControlInMemoryEventRecorder::recordLog(const MacControlLogEvent& event) {
    MutexLock lock(mutex_);
    append(logs_, event);
}

void MacControlInMemoryEventRecorder::recordMetric(const MacControlMetricEvent& event) {
    MutexLock lock(mutex_);
    append(metrics_, event);
}

void MacControlInMemoryEventRecorder::recordAudit(const MacControlAuditEvent& event) {
    MutexLock lock(mutex_);
    append(audits_, event);
}

std::vector<MacControlLogEvent> MacControlInMemoryEventRecorder::logs() const {
    MutexLock lock(mutex_);
    // A copy is returned so the caller can go through the events without holding the lock.
    return {logs_.events.begin(), logs_.events.end()};
}

std::vector<MacControlMetricEvent> MacControlInMemoryEventRecorder::metrics() const {
    MutexLock lock(mutex_);
    return {metrics_.events.begin(), metrics_.events.end()};
}

std::vector<MacControlAuditEvent> MacControlInMemoryEventRecorder::audits() const {
    MutexLock lock(mutex_);
    return {audits_.events.begin(), audits_.events.end()};
}

MacControlDiagnosticSnapshot MacControlInMemoryEventRecorder::diagnosticSnapshot(MacControlServiceState serviceState,
                                                                                 std::int64_t printerCount, bool hasPairingState,
                                                                                 std::optional<MacControlErrorCode> lastErrorCode) const {
    // The caller's fields are filled in before locking. The six counts below are read under one
    // lock, so they all describe the same moment.
    MacControlDiagnosticSnapshot snapshot{serviceState, printerCount, hasPairingState, lastErrorCode};
    MutexLock lock(mutex_);
    snapshot.recentLogCount = static_cast<std::int64_t>(logs_.events.size());
    snapshot.recentMetricCount = static_cast<std::int64_t>(metrics_.events.size());
    snapshot.recentAuditCount = static_cast<std::int64_t>(audits_.events.size());
    snapshot.droppedLogCount = logs_.dropped;
    snapshot.droppedMetricCount = metrics_.dropped;
    snapshot.droppedAuditCount = audits_.dropped;
    return snapshot;
}

} // namespace zephrin

/*
 * Gives the no-op sink, the bounded diagnostics ring and the recording path of
 * InfrastructureSupport. record redacts each field value, reads the clock once, and passes one
 * event to the diagnostics ring first and then to each sink that holds a function. The no-op
 * objects are function-local statics shared by the whole process.
 */
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

namespace zephrin {

InfrastructureEventSink InfrastructureEventSink::noop() {
    return InfrastructureEventSink{[](const InfrastructureEvent&) {}};
}

InfrastructureDiagnostics::InfrastructureDiagnostics(std::size_t capacity) : capacity_(capacity) {}

// Pushes the event before trimming. With capacity 3 and three events held, a fourth grows the ring
// to 4 and the oldest is popped. With capacity 0, each event is dropped at once.
void InfrastructureDiagnostics::record(const InfrastructureEvent& event) {
    MutexLock guard(lock_);
    events_.push_back(event);
    while (events_.size() > capacity_) events_.pop_front();
}

// Copies the events under the lock, so the caller reads its vector without holding it.
std::vector<InfrastructureEvent> InfrastructureDiagnostics::events() const {
    MutexLock guard(lock_);
    return {events_.begin(), events_.end()};
}

const std::shared_ptr<InfrastructureDiagnostics>& InfrastructureDiagnostics::noop() {
    // One ring of capacity 1 for the process. Every event recorded through noop() replaces the one
    // before it.
    static const auto shared = std::make_shared<InfrastructureDiagnostics>(1);
    return shared;
}

InfrastructureSupport::InfrastructureSupport(InfrastructureLogger logger, InfrastructureMetricsRecorder metrics,
                                             InfrastructureAuditSink audit,
                                             std::shared_ptr<InfrastructureDiagnostics> diagnostics, WallClock now)
    : logger_(std::move(logger)), metrics_(std::move(metrics)), audit_(std::move(audit)),
      diagnostics_(std::move(diagnostics)), now_(std::move(now)) {}

// diagnostics_ is used without a null check, which is why the constructor needs a non-null
// pointer. An empty std::function in any sink is skipped, not called.
void InfrastructureSupport::record(InfrastructureEventName name, InfrastructureEventCategory category,
                                   InfrastructureEventSeverity severity,
                                   const std::map<std::string, std::string>& fields) const {
    std::map<std::string, std::string> redactedFields;
    for (const auto& [key, value] : fields) redactedFields.emplace(key, InfrastructureRedaction::redacted(value));
    const InfrastructureEvent event{name, category, severity, std::move(redactedFields), now_()};
    diagnostics_->record(event);
    if (logger_.record) logger_.record(event);
    if (metrics_.record) metrics_.record(event);
    if (audit_.record) audit_.record(event);
}

const InfrastructureSupport& InfrastructureSupport::noop() {
    // The clock is left out here, so the constructor's default, systemWallClock(), stamps the
    // events.
    static const InfrastructureSupport support(InfrastructureEventSink::noop(), InfrastructureEventSink::noop(),
                                               InfrastructureEventSink::noop(), InfrastructureDiagnostics::noop());
    return support;
}

} // namespace zephrin

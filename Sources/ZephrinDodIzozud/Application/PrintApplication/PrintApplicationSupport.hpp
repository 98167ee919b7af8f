// Where every print application use case reports what it did: a logger, a metrics recorder, an audit
// sink, the in-memory diagnostics ring, a clock and the redaction policy. One emission builds the
// fields, passes them and the message through the policy, then hands the same event name to the log,
// the metrics, the ring and, for an auditable outcome, the audit sink. A value; copies share the ring.
// Safe to use from any thread when the outputs are.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueInspection.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationDiagnosticRedactionPolicy.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationDiagnostics.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationEvents.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct PrintApplicationSupport {
    PrintApplicationLogger logger;
    PrintApplicationMetricsRecorder metrics;
    PrintApplicationAuditSink audit;
    std::shared_ptr<PrintApplicationDiagnostics> diagnostics;
    WallClock now;
    PrintApplicationDiagnosticRedactionPolicy redactionPolicy;

    // A support whose outputs drop every event, with its own ring of 100 and the system clock.
    static PrintApplicationSupport discarding();

    // Emits one event: the fields through the field rule, the message through the message rule, then
    // the log event (identifiers unchanged), the metrics event, the diagnostic event (identifiers as
    // diagnostic identifiers, time from now) and, when audit is given, the audit event (accepted).
    void record(PrintApplicationLogLevel level, std::string_view name, const PrintApplicationEventIdentifiers& identifiers,
                const std::optional<std::string>& message, const std::map<std::string, std::string>& fields,
                std::optional<PrintApplicationAuditEventName> audit = std::nullopt) const;

    // Emits the inspection of a queue under name (level info, no message, no audit): its status word,
    // its reason code when present and, with rule evidence, the rule and its diagnostic fields.
    void recordQueueInspection(std::string_view name, const std::optional<std::string>& queueName,
                               const std::optional<std::string>& submissionID, const std::optional<std::string>& jobID,
                               const QueueInspection& inspection) const;
};

} // namespace zephrin

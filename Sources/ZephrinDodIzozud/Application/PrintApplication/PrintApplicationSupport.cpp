/*
 * Fans one application event out to the outputs: the logger, the metrics recorder and the
 * in-memory diagnostics on every call, and the audit sink only when an audit name is given. Fields
 * and message are redacted once, and the same sanitized copies go to each output. Only the
 * diagnostic copy has its identifiers swapped and gets a timestamp from now. recordQueueInspection
 * flattens an inspection into fields and reports it through record at info level.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"

namespace zephrin {

PrintApplicationSupport PrintApplicationSupport::discarding() {
    // Outputs that drop everything. Each call creates its own diagnostics ring at the default
    // capacity, and the last member is value-initialised.
    return PrintApplicationSupport{{[](const PrintApplicationLogEvent&) {}},
                                   {[](const PrintApplicationMetricsEvent&) {}},
                                   {[](const PrintApplicationAuditEvent&) {}},
                                   std::make_shared<PrintApplicationDiagnostics>(),
                                   systemWallClock(),
                                   {}};
}

void PrintApplicationSupport::record(PrintApplicationLogLevel level, std::string_view name,
                                     const PrintApplicationEventIdentifiers& identifiers,
                                     const std::optional<std::string>& message, const std::map<std::string, std::string>& fields,
                                     std::optional<PrintApplicationAuditEventName> auditName) const {
    // Redaction runs before any output sees the data, so no output receives raw fields or raw
    // message text.
    const std::map<std::string, std::string> sanitized = redactionPolicy.sanitizedFields(fields);
    const std::optional<std::string> sanitizedMessage = message ? redactionPolicy.sanitizedMessage(*message) : std::nullopt;
    const std::string eventName(name);
    logger.record(PrintApplicationLogEvent{level, eventName, identifiers.queueName, identifiers.submissionID,
                                           identifiers.jobID, sanitizedMessage, sanitized});
    metrics.record(PrintApplicationMetricsEvent{eventName, identifiers.queueName, identifiers.submissionID, identifiers.jobID,
                                                sanitized});
    using Policy = PrintApplicationDiagnosticRedactionPolicy;
    // Identifiers pass unchanged to log, metrics and audit, but the diagnostic copy replaces each
    // one with a diagnostic identifier made from the value and a kind label.
    diagnostics->record(PrintApplicationDiagnosticEvent{now(), eventName, Policy::diagnosticIdentifier(identifiers.queueName, "queue"),
                                                        Policy::diagnosticIdentifier(identifiers.submissionID, "submission"),
                                                        Policy::diagnosticIdentifier(identifiers.jobID, "job"), sanitizedMessage,
                                                        sanitized});
    // Audit events from this path are always recorded as accepted, with no reason code.
    if (auditName)
        audit.record(PrintApplicationAuditEvent{*auditName, PrintApplicationAuditOutcome::accepted, identifiers.queueName,
                                                identifiers.submissionID, identifiers.jobID, std::nullopt, sanitized});
}

void PrintApplicationSupport::recordQueueInspection(std::string_view name, const std::optional<std::string>& queueName,
                                                    const std::optional<std::string>& submissionID,
                                                    const std::optional<std::string>& jobID, const QueueInspection& inspection) const {
    std::map<std::string, std::string> fields{{"queueInspectionStatus", std::string(rawValue(inspection.status))}};
    if (inspection.reasonCode) fields.emplace("queueInspectionReasonCode", *inspection.reasonCode);
    if (inspection.ruleEvidence) {
        // ruleID and the status and reason entries are inserted before the rule's diagnostic
        // fields, so a diagnostic field with one of those keys cannot replace them.
        fields.emplace("queueRuleID", inspection.ruleEvidence->ruleID);
        // emplace keeps a key that is already present.
        for (auto& [key, value] : inspection.ruleEvidence->diagnosticFields()) fields.emplace(key, std::move(value));
    }
    record(PrintApplicationLogLevel::info, name, {queueName, submissionID, jobID}, std::nullopt, fields);
}

} // namespace zephrin

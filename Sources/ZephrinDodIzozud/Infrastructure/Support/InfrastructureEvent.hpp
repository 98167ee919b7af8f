// One event that an infrastructure component of the service reports (command runner, queue
// discovery, evidence scans, file cleanup, identity and device stores, Bonjour, HTTP), with its
// vocabulary of names, categories and severities. Plain values; safe to copy across threads.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

// Sixteen names. The table below has one row for each name, in the same order. A new name needs a
// new row and the table's count raised to match.
enum class InfrastructureEventName {
    commandFailed,
    commandTimedOut,
    cupsQueueDiscoveryFailed,
    fileCleanupCompleted,
    fileCleanupFailed,
    fileReadFailed,
    httpBound,
    httpRateLimited,
    httpProviderTimedOut,
    httpRequestRejected,
    keychainOperationFailed,
    bonjourPublishRequested,
    bonjourPublished,
    bonjourPublishFailed,
    bonjourStopped,
    printerEvidenceScanCompleted,
};

// Each raw value is spelled exactly like its enumerator, so the text that reaches a log line names
// the case as it appears in the code.
inline constexpr RawValueTable<InfrastructureEventName, 16> infrastructureEventNameTable{{{
    {InfrastructureEventName::commandFailed, "commandFailed"},
    {InfrastructureEventName::commandTimedOut, "commandTimedOut"},
    {InfrastructureEventName::cupsQueueDiscoveryFailed, "cupsQueueDiscoveryFailed"},
    {InfrastructureEventName::fileCleanupCompleted, "fileCleanupCompleted"},
    {InfrastructureEventName::fileCleanupFailed, "fileCleanupFailed"},
    {InfrastructureEventName::fileReadFailed, "fileReadFailed"},
    {InfrastructureEventName::httpBound, "httpBound"},
    {InfrastructureEventName::httpRateLimited, "httpRateLimited"},
    {InfrastructureEventName::httpProviderTimedOut, "httpProviderTimedOut"},
    {InfrastructureEventName::httpRequestRejected, "httpRequestRejected"},
    {InfrastructureEventName::keychainOperationFailed, "keychainOperationFailed"},
    {InfrastructureEventName::bonjourPublishRequested, "bonjourPublishRequested"},
    {InfrastructureEventName::bonjourPublished, "bonjourPublished"},
    {InfrastructureEventName::bonjourPublishFailed, "bonjourPublishFailed"},
    {InfrastructureEventName::bonjourStopped, "bonjourStopped"},
    {InfrastructureEventName::printerEvidenceScanCompleted, "printerEvidenceScanCompleted"},
}}};

// The category is a field of its own and is not derived from the name. A caller passes both, so
// one name can be recorded under any of the seven categories.
enum class InfrastructureEventCategory { command, cups, file, http, keychain, bonjour, printerEvidence };

inline constexpr RawValueTable<InfrastructureEventCategory, 7> infrastructureEventCategoryTable{{{
    {InfrastructureEventCategory::command, "command"},
    {InfrastructureEventCategory::cups, "cups"},
    {InfrastructureEventCategory::file, "file"},
    {InfrastructureEventCategory::http, "http"},
    {InfrastructureEventCategory::keychain, "keychain"},
    {InfrastructureEventCategory::bonjour, "bonjour"},
    {InfrastructureEventCategory::printerEvidence, "printerEvidence"},
}}};

// Three severities. The table below maps each one to the lower-case word that is written out.
enum class InfrastructureEventSeverity { info, warning, error };

inline constexpr RawValueTable<InfrastructureEventSeverity, 3> infrastructureEventSeverityTable{{{
    {InfrastructureEventSeverity::info, "info"},
    {InfrastructureEventSeverity::warning, "warning"},
    {InfrastructureEventSeverity::error, "error"},
}}};

// An aggregate of five fields. InfrastructureSupport::record builds it, stamping occurredAt once
// and placing the event in the diagnostics ring and every sink.
struct InfrastructureEvent {
    InfrastructureEventName name;
    InfrastructureEventCategory category;
    InfrastructureEventSeverity severity;
    // Only the values pass through redaction; the keys stay as the caller gave them. std::map
    // keeps the keys sorted and unique.
    std::map<std::string, std::string> fields;   // values already redacted
    std::chrono::system_clock::time_point occurredAt;

    // Compares every member, the time and the whole fields map included. Two events that are alike
    // but were recorded at different instants are therefore unequal.
    friend bool operator==(const InfrastructureEvent&, const InfrastructureEvent&) = default;
};

} // namespace zephrin

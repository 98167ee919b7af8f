// The checks and conversions that every implementation of PrintSystemPort applies the same way:
// CUPS job identifier parsing, the document checks of a submission, the job identifier of a CUPS
// result record, and the progress snapshot. Pure functions; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressEvidence.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::PrintSystemPortRules {

// The CUPS job identifier spelled by text: decimal digits with an optional leading "+", from 1 to
// 2147483647 (libcups reads 0 and negative identifiers as "current job" and "all jobs", and IPP job
// identifiers are 32-bit). Throws PrintSystemPortError invalidJobID for anything else.
std::int32_t parseJobID(std::string_view text);

// The decimal job identifier under "job-id" of a CUPS result record (a number, an integer or a
// text); none when it is missing or not a valid CUPS job identifier.
std::optional<std::string> jobIDFromRecord(const PrintSystemRecord& record);

// The common document format of a submission, trimmed of white space and line breaks. Throws
// emptyDocumentSet, invalidDocumentFormat or mixedDocumentFormats, in that order of checking.
std::string checkedCommonDocumentFormat(const std::vector<PrintSystemPreparedDocument>& documents);

// The receipt of a CUPS submit result: its job identifier and "idempotent-reuse" (false unless a
// boolean true). Throws invalidJobID when the result carries no usable job identifier.
PrintSystemSubmissionReceipt submissionReceipt(const PrintSystemRecord& result);

// Whether a job of the scope's which-jobs list in the IPP job state jobState (none when CUPS gave
// none) belongs to the scope: every job for active and finished; for completed, a job in state 9
// (completed) or with no state; for unprinted, a job in state 7 (canceled) or 8 (aborted).
bool belongsToScope(std::optional<int> jobState, PrintSystemJobQueryScope scope);

// The jobs of the CUPS job records of the scope's which-jobs list that belong to the scope by their
// "job-state" (belongsToScope). Records without a usable identifier are left out. Each job has its
// "job-name", "job-state", "job-state-reasons" (one keyword or a list) and the first non-blank of
// "job-printer-state-message" and "job-state-message", trimmed.
std::vector<PrintSystemJob> jobs(const std::vector<PrintSystemRecord>& records, PrintSystemJobQueryScope scope);

// The snapshot of derived progress, carrying the caller's state text; none without evidence.
std::optional<PrintSystemJobProgressSnapshot> progressSnapshot(const std::optional<BridgeJobProgressEvidence>& evidence,
                                                               std::string_view state);

} // namespace zephrin::PrintSystemPortRules

/*
 * Turns raw CUPS result records into the port's typed values and applies the shared input checks.
 * Job identifiers from text or from JSON numbers pass the same 1 to 2147483647 range check and
 * come back as decimal text, so "+42", 42 and 42.0 all give "42". Job listings read each record's
 * state, filter it by scope, then collect its name, reasons and message. Every rejected input
 * throws PrintSystemPortError with a fixed code.
 */
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zephrin::PrintSystemPortRules {
namespace {

// The upper bound for both text and number parsing, held as int64 so it compares directly with the
// signed values read from JSON.
constexpr std::int64_t largestJobID = std::numeric_limits<std::int32_t>::max();

// A job identifier written as "+"-optional decimal digits within 1 to 2147483647; none otherwise.
std::optional<std::int32_t> jobIDFromText(std::string_view text) {
    // Only one leading "+" is removed, so "++5" fails the digit check below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The all-digits check rejects what from_chars would accept or stop at: "-3" and "3 " both
    // fail here, as does the empty text.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond int32 reports result_out_of_range, and "0" or "000" parse to 0 and fail value
    // < 1; "2147483648" is rejected while "+0007" gives 7.
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

// A whole JSON number within 1 to 2147483647; none otherwise.
std::optional<std::int32_t> jobIDFromNumber(const nlohmann::json& value) {
    // nlohmann stores a non-negative parsed integer as unsigned, so a plain 42 from JSON lands in
    // this branch.
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n < 1 || n > static_cast<std::uint64_t>(largestJobID)) return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    // Signed integers reach here; any below 1, negative ones included, are rejected.
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        if (n < 1 || n > largestJobID) return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    // The remaining numbers are floating point: 7.0 gives 7, while 7.5, NaN, infinity and 0.0 are
    // rejected.
    const double n = value.get<double>();
    if (!std::isfinite(n) || n != std::trunc(n) || n < 1 || n > static_cast<double>(largestJobID)) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

} // namespace

std::int32_t parseJobID(std::string_view text) {
    const auto jobID = jobIDFromText(text);
    if (!jobID) throw PrintSystemPortError(PrintSystemPortError::Code::invalidJobID);
    return *jobID;
}

std::optional<std::string> jobIDFromRecord(const PrintSystemRecord& record) {
    // A non-object record, such as an array or null, has no "job-id" to look up.
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find("job-id");
    if (it == record.end()) return std::nullopt;
    std::optional<std::int32_t> jobID;
    // A boolean, array, object or null under "job-id" leaves jobID empty, so the record counts as
    // having no identifier.
    if (it->is_number()) jobID = jobIDFromNumber(*it);
    else if (it->is_string()) jobID = jobIDFromText(it->get_ref<const std::string&>());
    if (!jobID) return std::nullopt;
    // Spelled again from the parsed integer, so the text never carries a "+" or leading zeros.
    return std::to_string(*jobID);
}

std::string checkedCommonDocumentFormat(const std::vector<PrintSystemPreparedDocument>& documents) {
    using Code = PrintSystemPortError::Code;
    if (documents.empty()) throw PrintSystemPortError(Code::emptyDocumentSet);
    // The first document's trimmed format is the reference that every later one must equal exactly
    // after trimming, so a case difference counts as mixed.
    std::string format = trimmingWhitespaceAndNewlines(documents.front().documentFormat);
    if (format.empty()) throw PrintSystemPortError(Code::invalidDocumentFormat);
    // Starts at 1 because document 0 is the reference; a later blank format differs from the
    // non-empty reference and throws mixedDocumentFormats, not invalidDocumentFormat.
    for (std::size_t i = 1; i < documents.size(); ++i)
        if (trimmingWhitespaceAndNewlines(documents[i].documentFormat) != format)
            throw PrintSystemPortError(Code::mixedDocumentFormats);
    return format;
}

PrintSystemSubmissionReceipt submissionReceipt(const PrintSystemRecord& result) {
    auto jobID = jobIDFromRecord(result);
    // Without the job's identifier the bridge could never find, follow or cancel the job.
    if (!jobID) throw PrintSystemPortError(PrintSystemPortError::Code::invalidJobID);
    bool idempotentReuse = false;
    // A missing key or a non-boolean value, such as the string "true", leaves it false; result is
    // an object here because jobIDFromRecord would have failed otherwise.
    if (const auto it = result.find("idempotent-reuse"); it != result.end() && it->is_boolean())
        idempotentReuse = it->get<bool>();
    return {std::move(*jobID), idempotentReuse};
}

namespace {

// The text under key, trimmed; none when it is missing, not a text or blank.
std::optional<std::string> trimmedText(const PrintSystemRecord& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    std::string text = trimmingWhitespaceAndNewlines(it->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

// The keywords under key: one text or a list of texts.
std::vector<std::string> keywords(const PrintSystemRecord& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return {};
    // A single string becomes a one-element list; in an array, non-string members are skipped, and
    // any other kind of value gives an empty list.
    if (it->is_string()) return {it->get<std::string>()};
    std::vector<std::string> values;
    if (it->is_array())
        for (const auto& value : *it)
            if (value.is_string()) values.push_back(value.get<std::string>());
    return values;
}

} // namespace

bool belongsToScope(std::optional<int> jobState, PrintSystemJobQueryScope scope) {
    switch (scope) {
    case PrintSystemJobQueryScope::active:
    case PrintSystemJobQueryScope::finished: return true;
    // A job with no reported state stays in completed, because it came from CUPS's completed list
    // and nothing marks it as cancelled or aborted.
    case PrintSystemJobQueryScope::completed: return !jobState || *jobState == PrintSystemJob::completed;
    // An empty optional compares unequal to both states, so a job without a state is never
    // unprinted.
    case PrintSystemJobQueryScope::unprinted: return jobState == PrintSystemJob::canceled || jobState == PrintSystemJob::aborted;
    }
    return false;
}

std::vector<PrintSystemJob> jobs(const std::vector<PrintSystemRecord>& records, PrintSystemJobQueryScope scope) {
    std::vector<PrintSystemJob> listed;
    for (const PrintSystemRecord& record : records) {
        // Records that are not objects or lack a usable "job-id" are skipped before any other
        // field is read.
        if (!record.is_object()) continue;
        std::optional<std::string> jobID = jobIDFromRecord(record);
        if (!jobID) continue;
        PrintSystemJob job;
        // Only an integer state is taken; a string or fractional "job-state" leaves it empty,
        // which completed keeps and unprinted drops.
        if (const auto state = record.find("job-state"); state != record.end() && state->is_number_integer()) job.state = state->get<int>();
        if (!belongsToScope(job.state, scope)) continue;
        job.jobID = std::move(*jobID);
        if (const auto name = record.find("job-name"); name != record.end() && name->is_string()) job.jobName = name->get<std::string>();
        job.stateReasons = keywords(record, "job-state-reasons");
        // The printer-state message wins; the job-state message is used only when the first is
        // missing, not a string, or blank after trimming.
        job.stateMessage = trimmedText(record, "job-printer-state-message");
        if (!job.stateMessage) job.stateMessage = trimmedText(record, "job-state-message");
        listed.push_back(std::move(job));
    }
    return listed;
}

std::optional<PrintSystemJobProgressSnapshot> progressSnapshot(const std::optional<BridgeJobProgressEvidence>& evidence,
                                                               std::string_view state) {
    // Without evidence there is no snapshot; otherwise the counts are copied as they are and the
    // granularity is turned into its text by rawValue.
    if (!evidence) return std::nullopt;
    return PrintSystemJobProgressSnapshot{evidence->completedUnits, evidence->totalUnits,
                                          std::string(rawValue(evidence->granularity)), std::string(state)};
}

} // namespace zephrin::PrintSystemPortRules

// What became of a submitted unit, as the helper reports it.
// Travels as its raw value, matched exactly (letter case included). Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

enum class SubmissionDisposition {
    accepted,
    handedOff,
    rejected,
    outcomeUnknown,
};

inline constexpr RawValueTable<SubmissionDisposition, 4> submissionDispositionTable{{{
    {SubmissionDisposition::accepted, "accepted"},
    {SubmissionDisposition::handedOff, "handedOff"},
    {SubmissionDisposition::rejected, "rejected"},
    {SubmissionDisposition::outcomeUnknown, "outcomeUnknown"},
}}};

constexpr std::string_view rawValue(SubmissionDisposition value) { return submissionDispositionTable.rawValue(value); }
// The case whose raw value equals text exactly; none for any other text.
constexpr std::optional<SubmissionDisposition> submissionDispositionFromRawValue(std::string_view text) { return submissionDispositionTable.fromRawValue(text); }

} // namespace zephrin::AppHelperPrintSubmissionContract

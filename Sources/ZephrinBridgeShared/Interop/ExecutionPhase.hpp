// The observed execution phase of a submitted unit's print job. "canceled" is spelled with one l.
// Travels as its raw value, matched exactly (letter case included). Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

enum class ExecutionPhase {
    queued,
    printing,
    paused,
    completed,
    failed,
    canceled,
    notFound,
    outcomeUnknown,
};

inline constexpr RawValueTable<ExecutionPhase, 8> executionPhaseTable{{{
    {ExecutionPhase::queued, "queued"},
    {ExecutionPhase::printing, "printing"},
    {ExecutionPhase::paused, "paused"},
    {ExecutionPhase::completed, "completed"},
    {ExecutionPhase::failed, "failed"},
    {ExecutionPhase::canceled, "canceled"},
    {ExecutionPhase::notFound, "notFound"},
    {ExecutionPhase::outcomeUnknown, "outcomeUnknown"},
}}};

constexpr std::string_view rawValue(ExecutionPhase value) { return executionPhaseTable.rawValue(value); }
// The case whose raw value equals text exactly; none for any other text.
constexpr std::optional<ExecutionPhase> executionPhaseFromRawValue(std::string_view text) { return executionPhaseTable.fromRawValue(text); }

} // namespace zephrin::AppHelperPrintSubmissionContract

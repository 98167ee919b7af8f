// What became of a request to cancel a unit's print job.
// Travels as its raw value, matched exactly (letter case included). Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

enum class CancellationDisposition {
    requested,
    confirmed,
    rejected,
    outcomeUnknown,
};

inline constexpr RawValueTable<CancellationDisposition, 4> cancellationDispositionTable{{{
    {CancellationDisposition::requested, "requested"},
    {CancellationDisposition::confirmed, "confirmed"},
    {CancellationDisposition::rejected, "rejected"},
    {CancellationDisposition::outcomeUnknown, "outcomeUnknown"},
}}};

constexpr std::string_view rawValue(CancellationDisposition value) { return cancellationDispositionTable.rawValue(value); }
// The case whose raw value equals text exactly; none for any other text.
constexpr std::optional<CancellationDisposition> cancellationDispositionFromRawValue(std::string_view text) { return cancellationDispositionTable.fromRawValue(text); }

} // namespace zephrin::AppHelperPrintSubmissionContract

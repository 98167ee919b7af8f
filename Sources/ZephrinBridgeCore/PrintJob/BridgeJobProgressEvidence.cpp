#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressEvidence.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressAttribute.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zephrin {
namespace {

using Granularity = BridgeJobProgressGranularity;

// Reads "+12", "-3" or "7": an optional sign and decimal digits only, within 64 bits; none otherwise.
std::optional<std::int64_t> integerFromText(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars reads a leading "-" itself but not a "+".
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// The count under name: an integer, another number without its fraction, or a decimal text; none otherwise.
std::optional<std::int64_t> count(const nlohmann::json& attributes, std::string_view name) {
    if (!attributes.is_object()) return std::nullopt;
    const auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    const nlohmann::json& value = *it;
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(truncated);
    }
    if (value.is_string()) return integerFromText(value.get_ref<const std::string&>());
    return std::nullopt;
}

struct Reading {
    std::int64_t completed;
    std::int64_t total;
};

// Done and total of one pair of counts, or none when the pair cannot be trusted.
std::optional<Reading> trustedReading(std::optional<std::int64_t> completed, std::optional<std::int64_t> total,
                                      std::optional<std::int64_t> expected) {
    if (!completed || *completed < 0) return std::nullopt;
    std::int64_t totalUnits;
    if (expected) totalUnits = std::max<std::int64_t>(1, *expected);
    else if (total) totalUnits = std::max<std::int64_t>(1, *total);
    else totalUnits = std::max<std::int64_t>(1, *completed);
    if (totalUnits < *completed) return std::nullopt;
    // CUPS counting fewer units than the pages expected means its figures are not about this job's pages.
    if (expected && total && *total >= 1 && *total < std::max<std::int64_t>(1, *expected)) return std::nullopt;
    return Reading{*completed, totalUnits};
}

// The evidence of a trusted reading: a completed job only at its total, a running one once something is done.
std::optional<BridgeJobProgressEvidence> evidence(std::optional<Reading> reading, bool completedState,
                                                  Granularity granularity) {
    if (!reading) return std::nullopt;
    if (completedState) {
        if (reading->completed < reading->total) return std::nullopt;
        return BridgeJobProgressEvidence{reading->total, reading->total, granularity};
    }
    if (reading->completed == 0) return std::nullopt;
    return BridgeJobProgressEvidence{reading->completed, reading->total, granularity};
}

} // namespace

std::optional<BridgeJobProgressEvidence> BridgeJobProgressEvidence::resolved(const nlohmann::json& attributes,
                                                                            std::optional<std::int64_t> expectedPageCount,
                                                                            std::string_view jobState) {
    const bool completedState = lowercased(jobState) == BridgeJobStateValue::completed;
    const auto pages = trustedReading(count(attributes, BridgeJobProgressAttribute::impressionsCompleted),
                                      count(attributes, BridgeJobProgressAttribute::impressions), expectedPageCount);
    if (auto result = evidence(pages, completedState, Granularity::page)) return result;
    const auto sheets = trustedReading(count(attributes, BridgeJobProgressAttribute::mediaSheetsCompleted),
                                       count(attributes, BridgeJobProgressAttribute::mediaSheets), expectedPageCount);
    return evidence(sheets, completedState, Granularity::sheet);
}

} // namespace zephrin

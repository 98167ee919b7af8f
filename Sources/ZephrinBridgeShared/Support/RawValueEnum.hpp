// Enumerations that travel as fixed texts: one constexpr table per enumeration maps each case to its
// raw value and back (exact, case-sensitive match). Tables are immutable; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace zephrin {

template <class Enum, std::size_t Count>
struct RawValueTable {
    std::array<std::pair<Enum, std::string_view>, Count> entries;

    // The raw value of a case; empty for a value outside the table.
    constexpr std::string_view rawValue(Enum value) const {
        for (const auto& [candidate, text] : entries)
            if (candidate == value) return text;
        return {};
    }
    // The case whose raw value equals text exactly; none otherwise.
    constexpr std::optional<Enum> fromRawValue(std::string_view text) const {
        for (const auto& [candidate, raw] : entries)
            if (raw == text) return candidate;
        return std::nullopt;
    }
    // Every case, in declaration order.
    constexpr std::array<Enum, Count> allCases() const {
        std::array<Enum, Count> cases{};
        for (std::size_t i = 0; i < Count; ++i) cases[i] = entries[i].first;
        return cases;
    }
};

} // namespace zephrin

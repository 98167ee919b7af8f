// Protocol versions of the interop contract: one version, and the range of minors that one side
// speaks within a major. Plain values; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ProtocolVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;

    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a key is missing or null or a value is not a 16-bit unsigned number.
    static ProtocolVersion fromJSON(const nlohmann::json& object);

    auto fields() const { return std::tie(major, minor); }
    // Ordered by major, then minor.
    friend auto operator<=>(const ProtocolVersion&, const ProtocolVersion&) = default;
};

// The minors that one side speaks. A range whose minimum exceeds its maximum is kept as read; it
// can never be negotiated.
struct ProtocolRange {
    std::uint16_t major = 0;
    std::uint16_t minimumMinor = 0;
    std::uint16_t maximumMinor = 0;

    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a key is missing or null or a value is not a 16-bit unsigned number.
    static ProtocolRange fromJSON(const nlohmann::json& object);

    auto fields() const { return std::tie(major, minimumMinor, maximumMinor); }
    friend bool operator==(const ProtocolRange&, const ProtocolRange&) = default;
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ProtocolVersion>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ProtocolVersion> {};
template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ProtocolRange>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ProtocolRange> {};

// The byte limits that one side of the interop protocol accepts, and whether it replays a repeated
// submit. A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct Limits {
    std::int64_t maximumRequestBytes = 0;
    std::int64_t maximumResponseBytes = 0;
    std::int64_t maximumUnitBytes = 0;
    bool supportsIdempotentSubmitReplay = false;

    // Checks that each byte limit is at least 1; throws ContractError::invalidLimit otherwise.
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static Limits fromJSON(const nlohmann::json& object);

    auto fields() const {
        return std::tie(maximumRequestBytes, maximumResponseBytes, maximumUnitBytes, supportsIdempotentSubmitReplay);
    }
    friend bool operator==(const Limits&, const Limits&) = default;
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::Limits>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::Limits> {};

// The helper's evidence of what became of a submitted unit, with its reference to the job it made
// of the unit when it has one. The evidence fields (evidenceID, sourceSequence,
// observedAtMilliseconds, confidence, stableReasons) mean the same in the status and cancel replies.
// A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionDisposition.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct SubmissionResponse {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string evidenceID;                        // identifies this answer
    std::optional<std::uint64_t> sourceSequence;   // sequence of the observation at its source
    std::int64_t observedAtMilliseconds = 0;       // since 1970-01-01 00:00 UTC
    std::uint8_t confidence = 0;                   // no scale beyond 0 to 255
    SubmissionDisposition disposition = SubmissionDisposition::accepted;
    std::optional<std::string> opaqueRemoteReference;   // named in later status and cancel requests
    std::vector<std::string> stableReasons;

    // The response as a JSON object; absent optional fields are left out.
    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Optional fields read as none from a missing key or a null. Throws JSONDecodingError when a
    // required key is missing or null, a value is mistyped or out of range, or the disposition is
    // not a raw value.
    static SubmissionResponse fromJSON(const nlohmann::json& object);
    static SubmissionResponse decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, evidenceID, sourceSequence, observedAtMilliseconds, confidence,
                        disposition, opaqueRemoteReference, stableReasons);
    }
    friend bool operator==(const SubmissionResponse& a, const SubmissionResponse& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::SubmissionResponse>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::SubmissionResponse> {};

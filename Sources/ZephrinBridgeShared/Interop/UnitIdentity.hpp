// The five identifiers by which every interop message names its print unit. A plain value; safe to
// copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct UnitIdentity {
    std::string operationID;
    std::string submissionID;
    std::string attemptID;
    std::string executionUnitID;
    std::string idempotencyKey;

    // Checks that each identifier, in field order, is non-empty and at most 128 characters; throws
    // ContractError::invalidIdentifier naming the first that fails ("operation_id", "submission_id",
    // "attempt_id", "execution_unit_id" or "idempotency_key").
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a key is missing or null or a value is not a string.
    static UnitIdentity fromJSON(const nlohmann::json& object);

    auto fields() const { return std::tie(operationID, submissionID, attemptID, executionUnitID, idempotencyKey); }
    friend bool operator==(const UnitIdentity& a, const UnitIdentity& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::UnitIdentity>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::UnitIdentity> {};

/*
 * Checks and converts the five identifiers shared by every interop message. validate runs over a
 * fixed list in field order and stops at the first failure. toJSON and fromJSON use camelCase
 * keys, while the errors use snake_case names. Decoding never calls validate, so a caller must
 * call it before relying on the identifiers' lengths.
 */
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"

#include <array>
#include <utility>

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

void UnitIdentity::validate() const {
    // The names here are the error names, not the JSON keys; for example, submissionID is reported
    // as "submission_id".
    const std::array<std::pair<const std::string*, const char*>, 5> identifiers{{
        {&operationID, "operation_id"},
        {&submissionID, "submission_id"},
        {&attemptID, "attempt_id"},
        {&executionUnitID, "execution_unit_id"},
        {&idempotencyKey, "idempotency_key"},
    }};
    // Example: an operationID that passes and an empty submissionID throw
    // invalidIdentifier("submission_id"), and the later identifiers are not examined.
    for (const auto& [identifier, name] : identifiers)
        if (!detail::hasLengthWithin(*identifier, maximumIdentifierLength)) throw ContractError::invalidIdentifier(name);
}

nlohmann::ordered_json UnitIdentity::toJSON() const {
    nlohmann::ordered_json object;
    object["operationID"] = operationID;
    object["submissionID"] = submissionID;
    object["attemptID"] = attemptID;
    object["executionUnitID"] = executionUnitID;
    object["idempotencyKey"] = idempotencyKey;
    return object;
}

// Accepts empty or overlong strings; only validate applies the length rule.
UnitIdentity UnitIdentity::fromJSON(const nlohmann::json& object) {
    requireObject(object, "identity");
    return UnitIdentity{requireString(object, "operationID"), requireString(object, "submissionID"),
                        requireString(object, "attemptID"), requireString(object, "executionUnitID"),
                        requireString(object, "idempotencyKey")};
}

} // namespace zephrin::AppHelperPrintSubmissionContract

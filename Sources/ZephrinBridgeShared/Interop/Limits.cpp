/*
 * Checks one side's byte limits and converts them to and from a JSON object whose keys match the
 * field names, in the order the fields are declared.
 */
#include "ZephrinBridgeShared/Interop/Limits.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

void Limits::validate() const {
    // A limit of zero or below fails here, even though fromJSON accepts any 64-bit integer;
    // supportsIdempotentSubmitReplay is never checked.
    if (maximumRequestBytes < 1 || maximumResponseBytes < 1 || maximumUnitBytes < 1) throw ContractError::invalidLimit();
}

nlohmann::ordered_json Limits::toJSON() const {
    nlohmann::ordered_json object;
    object["maximumRequestBytes"] = maximumRequestBytes;
    object["maximumResponseBytes"] = maximumResponseBytes;
    object["maximumUnitBytes"] = maximumUnitBytes;
    object["supportsIdempotentSubmitReplay"] = supportsIdempotentSubmitReplay;
    return object;
}

Limits Limits::fromJSON(const nlohmann::json& object) {
    requireObject(object, "limits");
    return Limits{requireInt64(object, "maximumRequestBytes"), requireInt64(object, "maximumResponseBytes"),
                  requireInt64(object, "maximumUnitBytes"), requireBool(object, "supportsIdempotentSubmitReplay")};
}

} // namespace zephrin::AppHelperPrintSubmissionContract

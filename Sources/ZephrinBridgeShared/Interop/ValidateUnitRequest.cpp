/*
 * Checks and converts the request that validates a unit. validate applies the identity and ticket
 * rules first, then the schema version, the length limits and the agreement between the sent
 * ticket digest and the ticket. toJSON and fromJSON use the same field order, and fromJSON applies
 * no rule, so callers must call validate after decoding. capabilityRevision is never checked.
 */
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;
namespace {

// The limit for both planDigest and artifactDigest: non-empty and at most 256 characters.
constexpr std::size_t maximumDigestLength = 256;

} // namespace

void ValidateUnitRequest::validate() const {
    identity.validate();
    ticket.validate();
    // The digest is computed only after the ticket has passed its own checks, and it is compared
    // last.
    const std::string digest = ticket.semanticDigest();
    if (schemaVersion != AppHelperPrintSubmissionContract::schemaVersion) throw ContractError::invalidPayload();
    if (!detail::hasLengthWithin(planDigest, maximumDigestLength)) throw ContractError::invalidPayload();
    if (!detail::hasLengthWithin(artifactDigest, maximumDigestLength)) throw ContractError::invalidPayload();
    // routeCapability uses the identifier limit, not the digest limit, so 200 characters pass as a
    // digest but fail here.
    if (!detail::hasLengthWithin(routeCapability, maximumIdentifierLength)) throw ContractError::invalidPayload();
    // The comparison is byte-exact, so a digest that differs only in letter case is rejected.
    if (ticketSemanticDigest != digest) throw ContractError::invalidPayload();
}

nlohmann::ordered_json ValidateUnitRequest::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["planDigest"] = planDigest;
    object["artifactDigest"] = artifactDigest;
    object["routeCapability"] = routeCapability;
    object["capabilityRevision"] = capabilityRevision;
    object["ticket"] = ticket.toJSON();
    object["ticketSemanticDigest"] = ticketSemanticDigest;
    return object;
}

std::string ValidateUnitRequest::encode() const { return detail::encodeCompact(toJSON()); }

ValidateUnitRequest ValidateUnitRequest::fromJSON(const nlohmann::json& object) {
    requireObject(object, "validate request");
    return ValidateUnitRequest{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "planDigest"),
        requireString(object, "artifactDigest"),
        requireString(object, "routeCapability"),
        requireUInt64(object, "capabilityRevision"),
        detail::requireNested<ExecutionTicket>(object, "ticket"),
        requireString(object, "ticketSemanticDigest"),
    };
}

ValidateUnitRequest ValidateUnitRequest::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "validate request"));
}

} // namespace zephrin::AppHelperPrintSubmissionContract

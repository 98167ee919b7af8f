// The phone's request to validate one print unit with its execution ticket, before it uploads the
// unit. A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ValidateUnitRequest {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string planDigest;           // 1 to 256 characters; not acted on
    std::string artifactDigest;       // 1 to 256 characters; not acted on at this step
    std::string routeCapability;      // 1 to 128 characters
    std::uint64_t capabilityRevision = 0;   // returned unchanged in the response
    ExecutionTicket ticket;
    std::string ticketSemanticDigest; // must equal ticket.semanticDigest() exactly

    // Checks the identity, the ticket, the schema version, the three texts and the ticket digest, in
    // that order; throws the identity's or the ticket's ContractError unchanged, and
    // ContractError::invalidPayload for the rest.
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static ValidateUnitRequest fromJSON(const nlohmann::json& object);
    static ValidateUnitRequest decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, planDigest, artifactDigest, routeCapability, capabilityRevision, ticket,
                        ticketSemanticDigest);
    }
    friend bool operator==(const ValidateUnitRequest& a, const ValidateUnitRequest& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ValidateUnitRequest>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ValidateUnitRequest> {};

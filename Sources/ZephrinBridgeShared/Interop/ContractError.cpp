/*
 * Builds contract errors through one factory per case, each filling only the payload its case
 * uses: a schema version for unsupportedSchema, a name for the capability and identifier cases,
 * and zero with an empty name otherwise. The constructor renders the diagnostic text once, so
 * later reads need no formatting.
 */
#include "ZephrinBridgeShared/Interop/ContractError.hpp"

#include <utility>

namespace zephrin::AppHelperPrintSubmissionContract {
namespace {

// The case and its payload as one diagnostic text, such as "invalidIdentifier(attempt_id)".
std::string describe(ContractError::Code code, std::int64_t schemaVersion, const std::string& name) {
    switch (code) {
    case ContractError::Code::unsupportedSchema: return "unsupportedSchema(" + std::to_string(schemaVersion) + ")";
    case ContractError::Code::missingRequiredCapability: return "missingRequiredCapability(" + name + ")";
    case ContractError::Code::invalidIdentifier: return "invalidIdentifier(" + name + ")";
    case ContractError::Code::unsupportedProtocol: return "unsupportedProtocol";
    case ContractError::Code::invalidLimit: return "invalidLimit";
    case ContractError::Code::invalidPayload: return "invalidPayload";
    }
    // Reached only by a Code value outside the six listed cases.
    return "contractError";
}

} // namespace

ContractError::ContractError(Code code, std::int64_t schemaVersion, std::string name)
    : code_(code), schemaVersion_(schemaVersion), name_(std::move(name)),
      description_(describe(code_, schemaVersion_, name_)) {}

// Example: unsupportedSchema(2) describes itself as "unsupportedSchema(2)".
ContractError ContractError::unsupportedSchema(std::int64_t schemaVersion) {
    return ContractError(Code::unsupportedSchema, schemaVersion, {});
}
ContractError ContractError::missingRequiredCapability(std::string capability) {
    return ContractError(Code::missingRequiredCapability, 0, std::move(capability));
}
ContractError ContractError::invalidIdentifier(std::string field) {
    return ContractError(Code::invalidIdentifier, 0, std::move(field));
}
ContractError ContractError::unsupportedProtocol() { return ContractError(Code::unsupportedProtocol, 0, {}); }
ContractError ContractError::invalidLimit() { return ContractError(Code::invalidLimit, 0, {}); }
ContractError ContractError::invalidPayload() { return ContractError(Code::invalidPayload, 0, {}); }

} // namespace zephrin::AppHelperPrintSubmissionContract

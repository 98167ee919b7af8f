// An opaque, typed block that extends an execution ticket without changing the contract, and the
// names of the one extension the bridge knows: the CUPS option overrides. A plain value; safe to
// copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ControlledExtension {
    std::string namespace_;      // reverse-DNS namespace of the extension's owner; JSON key "namespace"
    std::uint16_t schemaVersion = 0;
    std::string capabilityID;    // a UUID naming the kind of extension
    bool required = false;       // a receiver that does not know the extension must refuse the unit
    std::string payloadDigest;   // lower-case hexadecimal SHA-256 of payload
    Bytes payload;               // base64 in JSON

    // An extension whose payloadDigest is computed from payload; throws ContractError::invalidPayload
    // when the result does not validate.
    static ControlledExtension create(std::string namespace_, std::uint16_t schemaVersion, std::string capabilityID,
                                      bool required, Bytes payload);

    // Checks the namespace, schema version, capability ID, payload size (1 to 65536 bytes) and
    // digest, in that order; throws ContractError::invalidPayload at the first fault.
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    // Takes payloadDigest unchanged. Throws JSONDecodingError when a key is missing or null, a value
    // is mistyped or out of range, or the payload is not padded base64.
    static ControlledExtension fromJSON(const nlohmann::json& object);

    auto fields() const { return std::tie(namespace_, schemaVersion, capabilityID, required, payloadDigest, payload); }
    friend bool operator==(const ControlledExtension& a, const ControlledExtension& b) { return detail::valuesEqual(a, b); }
};

// The CUPS option-overrides extension: an extension with these two texts exactly and schema
// version 1. The phone app uses the same values.
namespace ControlledExtensionIdentifier {
inline constexpr std::string_view cupsOptionOverridesNamespace = "com.zephrin.bridge.cups-option-overrides";
inline constexpr std::string_view cupsOptionOverridesCapabilityID = "E9500000-0000-4000-8000-000000000001";
} // namespace ControlledExtensionIdentifier

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ControlledExtension>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ControlledExtension> {};

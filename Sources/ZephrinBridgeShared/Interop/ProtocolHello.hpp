// What one side of the interop protocol presents (its versions, capabilities and limits), the
// outcome of matching the client's hello with the helper's, and the rule that matches them. Plain
// values and a pure function; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/Limits.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolVersion.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ProtocolHello {
    ProtocolRange protocolRange;
    std::string componentVersion;   // free text
    TextSet supportedCapabilities;
    TextSet requiredCapabilities;   // what this side requires of its peer
    Limits limits;

    // Checks the component version, that every required capability is supported, every capability
    // name and the limits, in that order; throws ContractError::invalidIdentifier("hello") or
    // ContractError::invalidLimit at the first fault.
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static ProtocolHello fromJSON(const nlohmann::json& object);
    static ProtocolHello decode(std::string_view json);

    auto fields() const {
        return std::tie(protocolRange, componentVersion, supportedCapabilities, requiredCapabilities, limits);
    }
    friend bool operator==(const ProtocolHello& a, const ProtocolHello& b) { return detail::valuesEqual(a, b); }
};

// The outcome of negotiating two hellos. It has no JSON form.
struct NegotiatedProtocol {
    ProtocolVersion version;
    TextSet sharedCapabilities;
    Limits limits;

    auto fields() const { return std::tie(version, sharedCapabilities, limits); }
    friend bool operator==(const NegotiatedProtocol& a, const NegotiatedProtocol& b) { return detail::valuesEqual(a, b); }
};

// Matches the client's hello with the helper's: both must validate (the client's first), share the
// major, overlap in minors and support what the other requires. Returns the highest common minor,
// the shared capabilities and the smaller of each limit; throws the first ContractError met.
NegotiatedProtocol negotiate(const ProtocolHello& client, const ProtocolHello& helper);

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ProtocolHello>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ProtocolHello> {};
template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::NegotiatedProtocol>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::NegotiatedProtocol> {};

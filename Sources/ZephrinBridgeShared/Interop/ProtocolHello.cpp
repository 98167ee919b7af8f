/*
 * Checks a hello against the contract's rules, converts it to and from JSON, and negotiates a
 * client hello against a helper hello. negotiate validates both hellos first. It then requires
 * equal majors, intersects the minor ranges and capability sets, and takes the smaller of each
 * limit, so the result never exceeds what either side offered.
 */
#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"

#include <algorithm>
#include <iterator>

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;
namespace {

// True when every name passes the capability-name rule.
bool allValidCapabilityNames(const TextSet& names) {
    // An empty set passes, since all_of is true over no elements.
    return std::all_of(names.begin(), names.end(), [](const std::string& name) { return isValidCapabilityName(name); });
}

// Every name of required that supported lacks throws missingRequiredCapability with that name.
void requireSupported(const TextSet& required, const TextSet& supported) {
    // Names are checked in the set's iteration order, so when several are missing, the first one
    // met is reported.
    for (const std::string& name : required)
        if (!supported.contains(name)) throw ContractError::missingRequiredCapability(name);
}

} // namespace

void ProtocolHello::validate() const {
    if (!detail::hasLengthWithin(componentVersion, maximumIdentifierLength)) throw ContractError::invalidIdentifier("hello");
    // Every required capability must appear among the supported ones; an empty required set always
    // passes.
    if (!std::includes(supportedCapabilities.begin(), supportedCapabilities.end(), requiredCapabilities.begin(),
                       requiredCapabilities.end()))
        throw ContractError::invalidIdentifier("hello");
    if (!allValidCapabilityNames(supportedCapabilities)) throw ContractError::invalidIdentifier("hello");
    if (!allValidCapabilityNames(requiredCapabilities)) throw ContractError::invalidIdentifier("hello");
    // Limits are checked last, so a hello with both a bad name and a zero limit reports
    // invalidIdentifier.
    limits.validate();
}

nlohmann::ordered_json ProtocolHello::toJSON() const {
    nlohmann::ordered_json object;
    object["protocolRange"] = protocolRange.toJSON();
    object["componentVersion"] = componentVersion;
    object["supportedCapabilities"] = detail::textArray(supportedCapabilities);
    object["requiredCapabilities"] = detail::textArray(requiredCapabilities);
    object["limits"] = limits.toJSON();
    return object;
}

std::string ProtocolHello::encode() const { return detail::encodeCompact(toJSON()); }

ProtocolHello ProtocolHello::fromJSON(const nlohmann::json& object) {
    requireObject(object, "hello");
    return ProtocolHello{
        detail::requireNested<ProtocolRange>(object, "protocolRange"),
        requireString(object, "componentVersion"),
        detail::requireTextSet(object, "supportedCapabilities"),
        detail::requireTextSet(object, "requiredCapabilities"),
        detail::requireNested<Limits>(object, "limits"),
    };
}

ProtocolHello ProtocolHello::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "hello")); }

NegotiatedProtocol negotiate(const ProtocolHello& client, const ProtocolHello& helper) {
    client.validate();
    helper.validate();
    // Majors must match exactly; there is no fallback to another major.
    if (client.protocolRange.major != helper.protocolRange.major) throw ContractError::unsupportedProtocol();
    // Example: client minors 2..5 and helper minors 3..7 give low 3 and high 5.
    const std::uint16_t low = std::max(client.protocolRange.minimumMinor, helper.protocolRange.minimumMinor);
    const std::uint16_t high = std::min(client.protocolRange.maximumMinor, helper.protocolRange.maximumMinor);
    // An inverted range on either side leaves high below its own minimum, so it never overlaps.
    if (high < low) throw ContractError::unsupportedProtocol();
    // Each side's requirements are checked against the other side's supported set, the client's
    // first. When both sides lack something, the client's missing name is the one reported.
    requireSupported(client.requiredCapabilities, helper.supportedCapabilities);
    requireSupported(helper.requiredCapabilities, client.supportedCapabilities);

    NegotiatedProtocol negotiated;
    // The highest common minor is chosen; after the check above, the client's major equals the
    // helper's.
    negotiated.version = ProtocolVersion{client.protocolRange.major, high};
    std::set_intersection(client.supportedCapabilities.begin(), client.supportedCapabilities.end(),
                          helper.supportedCapabilities.begin(), helper.supportedCapabilities.end(),
                          std::inserter(negotiated.sharedCapabilities, negotiated.sharedCapabilities.end()));
    // Example: request limits of 4096 and 1024 give 1024. Both hellos passed validate, so each
    // result is at least 1. Replay holds only when both sides support it.
    negotiated.limits = Limits{
        std::min(client.limits.maximumRequestBytes, helper.limits.maximumRequestBytes),
        std::min(client.limits.maximumResponseBytes, helper.limits.maximumResponseBytes),
        std::min(client.limits.maximumUnitBytes, helper.limits.maximumUnitBytes),
        client.limits.supportsIdempotentSubmitReplay && helper.limits.supportsIdempotentSubmitReplay,
    };
    return negotiated;
}

} // namespace zephrin::AppHelperPrintSubmissionContract

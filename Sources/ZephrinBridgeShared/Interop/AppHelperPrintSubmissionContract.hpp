// The print-task interop contract, version 1, that the phone app (the client) and the bridge service
// (the helper) speak under "/interop/print-task/v1/": its constants, route paths, header name and the
// capability-name rule. The value types live beside this file, one per header. Immutable; safe to
// read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

// The schema version that every message of the contract carries.
inline constexpr std::int64_t schemaVersion = 1;
// The longest identifier, capability name, component version, namespace or ticket text, in characters.
inline constexpr std::size_t maximumIdentifierLength = 128;

// The routes share their values with the HTTP API's vocabulary, so the two can never drift apart.
namespace Path {
inline constexpr std::string_view hello = BridgeAPIConstants::Path::printTaskProtocolHello;
inline constexpr std::string_view validate = BridgeAPIConstants::Path::printTaskProtocolValidate;
inline constexpr std::string_view upload = BridgeAPIConstants::Path::printTaskProtocolUpload;
inline constexpr std::string_view submit = BridgeAPIConstants::Path::printTaskProtocolSubmit;
inline constexpr std::string_view status = BridgeAPIConstants::Path::printTaskProtocolStatus;
inline constexpr std::string_view cancel = BridgeAPIConstants::Path::printTaskProtocolCancel;
} // namespace Path

namespace Header {
// Carries the upload's metadata as base64 text of its JSON.
inline constexpr std::string_view uploadMetadata = "x-zephrin-upload-metadata";
} // namespace Header

// True when name is 1 to 128 characters of ASCII letters, digits, ".", "_" and "-" that begins with
// a letter or digit. Capability names and extension namespaces follow this rule.
constexpr bool isValidCapabilityName(std::string_view name) {
    if (name.empty() || name.size() > maximumIdentifierLength) return false;
    const auto isAlphanumeric = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (!isAlphanumeric(name.front())) return false;
    for (const char c : name.substr(1))
        if (!isAlphanumeric(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

} // namespace zephrin::AppHelperPrintSubmissionContract

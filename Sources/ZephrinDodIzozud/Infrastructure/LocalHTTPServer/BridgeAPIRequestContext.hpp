// The correlation identifiers of one request after the safe-identifier rule: the request identifier
// (the client's or a generated "bridge-" one) and the client's optional submission identifier.
// A plain value; the functions are pure apart from drawing a random UUID; safe from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct BridgeAPIRequestContext {
    static constexpr std::size_t maximumIdentifierCharacters = 128;
    static constexpr std::string_view generatedPrefix = "bridge-";
    static constexpr std::string_view unknownRequestID = "bridge-unknown";

    std::string requestID;  // never empty
    std::optional<std::string> submissionID;

    struct Normalized;

    // The value trimmed of white space and line breaks when it then holds 1 to 128 characters, each a
    // Unicode letter, mark or digit or one of "-", "_", "."; none otherwise (also for invalid UTF-8).
    static std::optional<std::string> safeIdentifier(const std::optional<std::string>& value);

    // The request with its request-identifier header holding the accepted or a newly generated
    // identifier, and the context of the same values.
    static Normalized normalize(const HTTPRequest& request, const RandomSource& random = identifierRandomSource());

    // "bridge-" and a new lower-case random UUID; throws what the random source throws.
    static std::string generatedRequestID(const RandomSource& random = identifierRandomSource());

    friend bool operator==(const BridgeAPIRequestContext&, const BridgeAPIRequestContext&) = default;
};

struct BridgeAPIRequestContext::Normalized {
    HTTPRequest request;
    BridgeAPIRequestContext context;
};

// {"requestID": ..., "submissionID": ...}, the submission key left out when absent.
void to_json(nlohmann::json& json, const BridgeAPIRequestContext& context);
void to_json(nlohmann::ordered_json& json, const BridgeAPIRequestContext& context);
// Requires "requestID"; "submissionID" may be missing. Throws JSONDecodingError otherwise.
void from_json(const nlohmann::json& json, BridgeAPIRequestContext& context);

} // namespace zephrin

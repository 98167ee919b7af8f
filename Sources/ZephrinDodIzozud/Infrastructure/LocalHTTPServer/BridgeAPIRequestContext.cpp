/*
 * Collects the correlation identifiers of an incoming request. Header values go through
 * safeIdentifier, which trims them and then checks their length and characters. A missing or
 * rejected request identifier is replaced by a generated one, and that value is written back into
 * the request's header, so the forwarded request and the context agree. The context also converts
 * to and from a JSON object with fixed keys.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace zephrin {

namespace {

constexpr std::string_view requestIDKey = "requestID";
constexpr std::string_view submissionIDKey = "submissionID";

// Letters, marks and digits of any script, and "-", "_", "."; false for invalid UTF-8.
bool holdsOnlyIdentifierScalars(std::string_view text) {
    // safeIdentifier calls this only after capping the text at 128 characters, so its byte length
    // fits the int32 indexes that ICU's U8_NEXT works with.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT moves offset past one scalar and yields a negative value for an ill-formed or
        // truncated sequence, which the next line rejects.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) return false;
        if (scalar == '-' || scalar == '_' || scalar == '.') continue;
        // The test uses the general-category mask: "é" (a letter) and "٣" (a digit) pass, while an
        // inner space or "/" fails, since trimming removed only the outer white space.
        if ((U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) return false;
    }
    return true;
}

// One template serves both json and ordered_json, so key names and the rule for an absent
// submission stay the same for both.
template <class JSON>
void encode(JSON& json, const BridgeAPIRequestContext& context) {
    // Resetting to an empty object drops anything json held before, so an old submissionID cannot
    // survive when the context has none.
    json = JSON::object();
    json[std::string(requestIDKey)] = context.requestID;
    if (context.submissionID) json[std::string(submissionIDKey)] = *context.submissionID;
}

} // namespace

std::optional<std::string> BridgeAPIRequestContext::safeIdentifier(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = trimmingWhitespaceAndNewlines(*value);
    // Length is counted after trimming, so padding does not count toward the 128. For example, "
    // abc-1\n" becomes "abc-1" with 5 characters.
    if (trimmed.empty() || characterCount(trimmed) > maximumIdentifierCharacters) return std::nullopt;
    if (!holdsOnlyIdentifierScalars(trimmed)) return std::nullopt;
    return trimmed;
}

std::string BridgeAPIRequestContext::generatedRequestID(const RandomSource& random) {
    return std::string(generatedPrefix) + UUID::random(random).lowercaseString();
}

BridgeAPIRequestContext::Normalized BridgeAPIRequestContext::normalize(const HTTPRequest& request, const RandomSource& random) {
    namespace Header = BridgeAPIConstants::Header;
    // A header that is present but rejected yields "", the same as an absent one, so both cases
    // lead to a generated identifier.
    std::string requestID = safeIdentifier(request.headerValue(Header::requestID)).value_or("");
    if (requestID.empty()) requestID = generatedRequestID(random);
    // The context copies requestID here, before the next line moves it into the request.
    BridgeAPIRequestContext context{requestID, safeIdentifier(request.headerValue(Header::submissionID))};
    // settingHeader removes the header in every letter case, so downstream code sees only the
    // accepted or generated identifier, never the client's rejected one.
    return Normalized{request.settingHeader(Header::requestID, std::move(requestID)), std::move(context)};
}

void to_json(nlohmann::json& json, const BridgeAPIRequestContext& context) { encode(json, context); }

void to_json(nlohmann::ordered_json& json, const BridgeAPIRequestContext& context) { encode(json, context); }

void from_json(const nlohmann::json& json, BridgeAPIRequestContext& context) {
    using namespace json_decoding;
    requireObject(json, "request context");
    context.requestID = requireString(json, requestIDKey);
    context.submissionID = optionalString(json, submissionIDKey);
}

} // namespace zephrin

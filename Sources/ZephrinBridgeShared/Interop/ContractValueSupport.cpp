/*
 * Implements the text-aware equality and hashing that the value types rely on, and the JSON
 * helpers that read and write contract values. Texts are brought to Normalization Form C before
 * they are compared or hashed. Equality first tries a plain comparison and builds canonical forms
 * only when that fails, while the hashes always go through canonical forms, so values equal by
 * either path hash alike. The readers wrap json_decoding calls, narrow numbers to the contract's
 * ranges and throw JSONDecodingError on any fault.
 */
#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"

#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::AppHelperPrintSubmissionContract::detail {
namespace {

// The texts in Normalization Form C; canonically equivalent texts collapse into one.
std::set<std::string> canonicalForms(const TextSet& texts) {
    std::set<std::string> forms;
    // Set insertion drops a form already present, so a composed "é" and an "e" followed by a
    // combining acute become one entry and a two-text set can yield one form.
    for (const std::string& text : texts) forms.insert(canonicalComposition(text));
    return forms;
}

// The keys and values in Normalization Form C.
std::map<std::string, std::string> canonicalForms(const std::map<std::string, std::string>& map) {
    std::map<std::string, std::string> forms;
    // emplace never overwrites, so when two keys normalize alike the value of the key that comes
    // first in the map's byte order is kept.
    for (const auto& [key, value] : map) forms.emplace(canonicalComposition(key), canonicalComposition(value));
    return forms;
}

} // namespace

bool textsEqual(std::string_view a, std::string_view b) { return canonicallyEquals(a, b); }

std::size_t textHash(std::string_view text) { return std::hash<std::string>{}(canonicalComposition(text)); }

// Identical sets short-circuit here and never normalize any text.
bool textSetsEqual(const TextSet& a, const TextSet& b) { return a == b || canonicalForms(a) == canonicalForms(b); }

std::size_t textSetHash(const TextSet& texts) {
    // Over the collapsed canonical forms, so sets that compare equal hash alike.
    const std::set<std::string> forms = canonicalForms(texts);
    // The seed uses the collapsed count, so {composed "é", decomposed "é"} and {composed "é"} both
    // start from 1 and hash alike, as their equality requires.
    std::size_t seed = forms.size();
    for (const std::string& form : forms) combineHash(seed, std::hash<std::string>{}(form));
    return seed;
}

bool textMapsEqual(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    return a == b || canonicalForms(a) == canonicalForms(b);
}

std::size_t textMapHash(const std::map<std::string, std::string>& map) {
    const std::map<std::string, std::string> forms = canonicalForms(map);
    std::size_t seed = forms.size();
    for (const auto& [key, value] : forms) {
        combineHash(seed, std::hash<std::string>{}(key));
        combineHash(seed, std::hash<std::string>{}(value));
    }
    return seed;
}

bool hasLengthWithin(std::string_view text, std::size_t maximum) {
    // A text never holds more characters than bytes, so only long texts need counting.
    return !text.empty() && (text.size() <= maximum || characterCount(text) <= maximum);
}

std::string encodeCompact(const nlohmann::ordered_json& value) {
    return escapeJSONSlashes(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::json parseObject(std::string_view text, std::string_view what) {
    // An array or scalar that parses cleanly still fails here, with what naming the context in the
    // error.
    nlohmann::json value = json_decoding::parse(text);
    json_decoding::requireObject(value, what);
    return value;
}

nlohmann::ordered_json textArray(const std::vector<std::string>& texts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::string& text : texts) array.push_back(text);
    return array;
}

nlohmann::ordered_json textArray(const TextSet& texts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::string& text : texts) array.push_back(text);
    return array;
}

TextSet requireTextSet(const nlohmann::json& object, std::string_view key) {
    TextSet texts;
    // seen holds canonical forms while texts keeps the raw spelling. For an array of a composed
    // and a decomposed "é", only the composed one, which comes first, is kept.
    std::set<std::string> seen;
    for (std::string& text : json_decoding::requireStringArray(object, key))
        if (seen.insert(canonicalComposition(text)).second) texts.insert(std::move(text));
    return texts;
}

std::uint8_t requireUInt8(const nlohmann::json& object, std::string_view key) {
    // The range is checked before the cast, so the cast cannot wrap: 256 throws instead of
    // becoming 0.
    return static_cast<std::uint8_t>(json_decoding::asIntegerInRange(json_decoding::requireValue(object, key), key, 0, 255));
}

std::uint16_t requireUInt16(const nlohmann::json& object, std::string_view key) {
    return static_cast<std::uint16_t>(json_decoding::asIntegerInRange(json_decoding::requireValue(object, key), key, 0, 65535));
}

Bytes requireBase64Bytes(const nlohmann::json& object, std::string_view key) {
    const auto bytes = base64Decode(json_decoding::requireString(object, key));
    // An empty optional from the decoder means the text was not valid padded base64; the key is
    // quoted in the message.
    if (!bytes) throw JSONDecodingError("\"" + std::string(key) + "\": not padded base64");
    return Bytes(bytes->begin(), bytes->end());
}

} // namespace zephrin::AppHelperPrintSubmissionContract::detail

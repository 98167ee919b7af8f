/*
 * Validates an execution ticket, converts it to and from JSON, and builds its semantic digest. The
 * digest does not use toJSON. semanticJSON hand-writes a string with sorted keys and its own
 * escaping, so the bytes are fixed by this code alone, and semanticDigest hashes them. Extensions
 * appear in list order, each with sorted keys, so reordering them changes the digest. fromJSON
 * fills the fields without checking the rules, which validate() applies.
 */
#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"

#include <set>
#include <utility>

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;
namespace {

// Appends text as a JSON string in the digest's fixed form: '"', '\' and '/' escaped with a
// backslash, the five short escapes, other control characters as lower-case "\u00XX", and every
// other byte unchanged. The phone app writes the same bytes.
void appendDigestString(std::string& out, std::string_view text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            // The cast keeps bytes 0x80 and above (parts of UTF-8 sequences) from counting as
            // control characters, so they are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out.push_back(hexDigits[(c >> 4) & 0x0F]);
                out.push_back(hexDigits[c & 0x0F]);
            } else {
                // Texts are digested byte for byte with no normalization, so two tickets equal
                // under operator== through canonical equivalence can still have different digests.
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// Appends "key": in the digest's form.
void appendKey(std::string& out, std::string_view key) {
    appendDigestString(out, key);
    out.push_back(':');
}

// Appends true or false.
void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Appends one extension as an object with its keys sorted.
void appendExtension(std::string& out, const ControlledExtension& extension) {
    // The keys are written in byte-sorted order: capabilityID, namespace, payload, payloadDigest,
    // required, schemaVersion. "payload" sorts before "payloadDigest" because it is its prefix.
    out.push_back('{');
    appendKey(out, "capabilityID");
    appendDigestString(out, extension.capabilityID);
    out.push_back(',');
    appendKey(out, "namespace");
    appendDigestString(out, extension.namespace_);
    out.push_back(',');
    appendKey(out, "payload");
    // The payload is re-encoded, so the digest covers the bytes themselves, not the base64 text a
    // peer sent.
    appendDigestString(out, base64Encode(std::string_view(reinterpret_cast<const char*>(extension.payload.data()),
                                                          extension.payload.size())));
    out.push_back(',');
    appendKey(out, "payloadDigest");
    appendDigestString(out, extension.payloadDigest);
    out.push_back(',');
    appendKey(out, "required");
    appendBool(out, extension.required);
    out.push_back(',');
    appendKey(out, "schemaVersion");
    // A bare decimal number with no quotes.
    out += std::to_string(extension.schemaVersion);
    out.push_back('}');
}

} // namespace

void ExecutionTicket::validate() const {
    // Pointers avoid copying the six texts. Each text must be non-empty and within
    // maximumIdentifierLength characters.
    for (const std::string* text : {&queueReference, &paperSize, &paperType, &printQuality, &colorIntent, &orientation})
        if (!detail::hasLengthWithin(*text, maximumIdentifierLength)) throw ContractError::invalidPayload();
    // A byte comparison, so "Color" or "colour" fails.
    if (colorIntent != "color" && colorIntent != "monochrome") throw ContractError::invalidPayload();
    if (copies < 1 || copies > 99) throw ContractError::invalidPayload();
    // The tuple orders its texts byte-wise, so two extensions whose texts differ only by canonical
    // equivalence count as distinct here even though operator== calls them equal.
    std::set<std::tuple<std::string, std::uint16_t, std::string>> seen;
    for (const ControlledExtension& extension : controlledExtensions)
        if (!seen.emplace(extension.namespace_, extension.schemaVersion, extension.capabilityID).second)
            throw ContractError::invalidPayload();
    // The per-extension checks run only after the duplicate check, and any failure throws the same
    // invalidPayload.
    for (const ControlledExtension& extension : controlledExtensions) extension.validate();
}

std::string ExecutionTicket::semanticJSON() const {
    std::string out;
    out.reserve(256);
    // Keys in byte-sorted order: colorIntent, controlledExtensions, copies, orientation,
    // paperSize, paperType, printQuality, queueReference, usesBorderlessMedia. Adding a field
    // means inserting it at its sorted place.
    out.push_back('{');
    appendKey(out, "colorIntent");
    appendDigestString(out, colorIntent);
    out.push_back(',');
    appendKey(out, "controlledExtensions");
    out.push_back('[');
    for (std::size_t i = 0; i < controlledExtensions.size(); ++i) {
        // A comma goes before every element except the first, so an empty list writes [].
        if (i > 0) out.push_back(',');
        appendExtension(out, controlledExtensions[i]);
    }
    out.push_back(']');
    out.push_back(',');
    appendKey(out, "copies");
    out += std::to_string(copies);
    out.push_back(',');
    appendKey(out, "orientation");
    appendDigestString(out, orientation);
    out.push_back(',');
    appendKey(out, "paperSize");
    appendDigestString(out, paperSize);
    out.push_back(',');
    appendKey(out, "paperType");
    appendDigestString(out, paperType);
    out.push_back(',');
    appendKey(out, "printQuality");
    appendDigestString(out, printQuality);
    out.push_back(',');
    appendKey(out, "queueReference");
    appendDigestString(out, queueReference);
    out.push_back(',');
    appendKey(out, "usesBorderlessMedia");
    appendBool(out, usesBorderlessMedia);
    out.push_back('}');
    return out;
}

// The phone app must produce the same bytes for the same ticket, so any change to semanticJSON
// changes every digest.
std::string ExecutionTicket::semanticDigest() const { return sha256Hex(semanticJSON()); }

nlohmann::ordered_json ExecutionTicket::toJSON() const {
    // ordered_json keeps insertion order, so keys come out in declaration order, unlike
    // semanticJSON.
    nlohmann::ordered_json object;
    object["queueReference"] = queueReference;
    object["paperSize"] = paperSize;
    object["paperType"] = paperType;
    object["printQuality"] = printQuality;
    object["colorIntent"] = colorIntent;
    object["copies"] = copies;
    object["orientation"] = orientation;
    object["usesBorderlessMedia"] = usesBorderlessMedia;
    // The empty array is assigned first so that the key is present as [] when there are no
    // extensions.
    object["controlledExtensions"] = nlohmann::ordered_json::array();
    for (const ControlledExtension& extension : controlledExtensions)
        object["controlledExtensions"].push_back(extension.toJSON());
    return object;
}

ExecutionTicket ExecutionTicket::fromJSON(const nlohmann::json& object) {
    requireObject(object, "ticket");
    ExecutionTicket ticket;
    ticket.queueReference = requireString(object, "queueReference");
    ticket.paperSize = requireString(object, "paperSize");
    ticket.paperType = requireString(object, "paperType");
    ticket.printQuality = requireString(object, "printQuality");
    ticket.colorIntent = optionalString(object, "colorIntent").value_or("color");
    // Any int64 is accepted here. The 1-to-99 rule is applied only by validate().
    ticket.copies = requireInt64(object, "copies");
    ticket.orientation = requireString(object, "orientation");
    ticket.usesBorderlessMedia = requireBool(object, "usesBorderlessMedia");
    // A null pointer means the key is missing or null, and then the ticket has no extensions.
    if (const nlohmann::json* extensions = optionalValue(object, "controlledExtensions")) {
        if (!extensions->is_array()) throw JSONDecodingError("\"controlledExtensions\": expected an array");
        for (const nlohmann::json& extension : *extensions)
            ticket.controlledExtensions.push_back(ControlledExtension::fromJSON(extension));
    }
    return ticket;
}

} // namespace zephrin::AppHelperPrintSubmissionContract

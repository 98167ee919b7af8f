/*
 * Converts the printer status list to and from JSON. Each item maps to one object with seven
 * required strings and an optional lastPrintedAt; the response wraps the items under a message and
 * a printers array. Encoding goes through toJSON and then writeJSON; decoding parses, checks types
 * and builds the items one by one.
 */
#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"

namespace zephrin {
using namespace json_decoding;
namespace Key = BridgeAPIConstants::ResponsePayload;

nlohmann::ordered_json BridgeLocalPrinterStatusItem::toJSON() const {
    // ordered_json keeps keys in insertion order, so the encoded text lists fields in the order
    // written here.
    nlohmann::ordered_json object;
    object[Key::queueName] = queueName;
    object[Key::displayName] = displayName;
    object[Key::modelName] = modelName;
    object[Key::status] = status;
    object[Key::profile] = profile;
    object[Key::printerType] = printerType;
    object[Key::connectionMethod] = connectionMethod;
    // An absent lastPrintedAt leaves the key out instead of writing null.
    if (lastPrintedAt) object[Key::lastPrintedAt] = *lastPrintedAt;
    return object;
}

BridgeLocalPrinterStatusItem BridgeLocalPrinterStatusItem::fromJSON(const nlohmann::json& object) {
    requireObject(object, "printer");
    return BridgeLocalPrinterStatusItem{
        requireString(object, Key::queueName),   requireString(object, Key::displayName),
        requireString(object, Key::modelName),   requireString(object, Key::status),
        requireString(object, Key::profile),     requireString(object, Key::printerType),
        requireString(object, Key::connectionMethod), optionalString(object, Key::lastPrintedAt),
    };
}

nlohmann::ordered_json BridgeLocalPrinterStatusResponse::toJSON() const {
    nlohmann::ordered_json object;
    object[Key::message] = message;
    // Set before the loop so an empty list still encodes as an empty array.
    object[Key::printers] = nlohmann::ordered_json::array();
    for (const auto& printer : printers) object[Key::printers].push_back(printer.toJSON());
    return object;
}

std::string BridgeLocalPrinterStatusResponse::encode() const { return writeJSON(toJSON()); }

BridgeLocalPrinterStatusResponse BridgeLocalPrinterStatusResponse::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "printer list");
    BridgeLocalPrinterStatusResponse response;
    response.message = requireString(root, Key::message);
    const JSON& printers = requireValue(root, Key::printers);
    if (!printers.is_array()) throw JSONDecodingError("\"printers\": expected an array");
    // An empty array yields no printers; any item that is not an object with the required strings
    // makes fromJSON throw, which fails the whole reply.
    for (const JSON& item : printers) response.printers.push_back(BridgeLocalPrinterStatusItem::fromJSON(item));
    return response;
}

} // namespace zephrin

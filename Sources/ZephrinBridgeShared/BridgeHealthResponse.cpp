/*
 * Reads a health reply into BridgeHealthResponse: the reply must be a JSON object with a string
 * message, while version and uptime may be absent and are then left empty.
 */
#include "ZephrinBridgeShared/BridgeHealthResponse.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {
using namespace json_decoding;
namespace Key = BridgeAPIConstants::ResponsePayload;

BridgeHealthResponse BridgeHealthResponse::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "health reply");
    return BridgeHealthResponse{
        requireString(root, Key::message),
        optionalString(root, Key::version),
        optionalInt64(root, Key::uptimeSeconds),
    };
}

} // namespace zephrin

// One HTTP response of the bridge API: status, content type, body and further headers. The transport
// adds Content-Length and Connection when it writes it. A plain value; safe to copy and share (a
// mapped file body is shared, not copied).
#pragma once

#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPBody.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zephrin {

struct HTTPResponse {
    static constexpr std::string_view jsonContentType = "application/json; charset=utf-8";

    int statusCode = 200;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;  // names exactly as set; no case folding
    // A large body sent from a file it maps (a rendered raster file) rather than from a copy in memory;
    // it follows body, which such a response leaves empty.
    HTTPBody fileBody = {};

    // The number of body bytes sent.
    std::size_t bodySize() const { return body.size() + fileBody.size(); }

    // A copy whose headers hold value under name exactly as given.
    HTTPResponse settingHeader(std::string_view name, std::string value) const;

    // The payload as compact JSON ("/" written "\/") with the JSON content type. A payload that cannot
    // be encoded (a conversion that throws, text that is not UTF-8) gives serializationFailure() instead,
    // whatever status was asked for.
    template <class Payload>
    static HTTPResponse json(int statusCode, const Payload& payload) {
        try {
            return HTTPResponse{statusCode, std::string(jsonContentType), writeJSON(nlohmann::ordered_json(payload)), {}};
        } catch (const std::exception&) {
            return serializationFailure();
        }
    }

    // 500 with the fixed "response-serialization-failed" body.
    static HTTPResponse serializationFailure();
};

} // namespace zephrin

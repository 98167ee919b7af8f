/*
 * Implements case-insensitive header lookup and replacement on the request's name-to-value map.
 * Names are normally stored lower-cased, but the map may hold other cases.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"

#include <algorithm>

namespace zephrin {

namespace {

// Whether stored is name lower-cased; compared in place, since lookups run for every request.
bool isLowercasedName(std::string_view stored, std::string_view name) {
    // The stored name must equal the lower-cased lookup name. Looking up "Content-Type" matches a
    // stored "content-type" but not a stored "Content-type".
    return stored.size() == name.size() &&
           std::equal(stored.begin(), stored.end(), name.begin(), [](char s, char n) { return s == asciiLowercased(n); });
}

} // namespace

std::string lowercasedHeaderName(std::string_view name) { return asciiLowercased(name); }

std::optional<std::string> headerValue(const std::map<std::string, std::string>& headers, std::string_view name) {
    // The first pass prefers a lower-cased entry. With both "X-ID" and "x-id" stored, it returns
    // the value of "x-id", whichever comes first in the map.
    for (const auto& [storedName, value] : headers)
        if (isLowercasedName(storedName, name)) return value;
    // The fallback lets a map holding only "X-Id" still answer "x-id".
    for (const auto& [storedName, value] : headers)
        if (equalsIgnoringASCIICase(storedName, name)) return value;
    return std::nullopt;
}

std::optional<std::string> HTTPRequest::headerValue(std::string_view name) const { return zephrin::headerValue(headers, name); }

HTTPRequest HTTPRequest::settingHeader(std::string_view name, std::string value) const {
    HTTPRequest copy = *this;
    // Every case variant is erased before inserting, so exactly one entry for the name remains.
    // For example, "X-Request-ID" and "x-request-id" both go, and the value is stored under
    // "x-request-id".
    std::erase_if(copy.headers, [&](const auto& entry) { return equalsIgnoringASCIICase(entry.first, name); });
    copy.headers[lowercasedHeaderName(name)] = std::move(value);
    return copy;
}

} // namespace zephrin

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"

#include <algorithm>
#include <charconv>

namespace zephrin::LocalHTTPRequestContextMapper {

std::int64_t declaredContentLength(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (lowercasedHeaderName(name) != BridgeAPIConstants::Header::contentLength) continue;
        std::string_view text = value;
        const bool negative = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
        std::int64_t length = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), length).ec != std::errc()) return 0;
        if (negative) length = -length;
        return length;
    }
    return 0;
}

std::map<std::string, std::string> normalizedHeaders(const HeaderList& headers) {
    std::map<std::string, std::string> normalized;
    for (const auto& [name, value] : headers) normalized[lowercasedHeaderName(name)] = value;
    return normalized;
}

std::optional<std::string> clientAddress(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const asio::ip::tcp::endpoint remote = socket.remote_endpoint(error);
    if (error) return std::nullopt;
    return remote.address().to_string();
}

HTTPResponse responseWithCorrelationHeader(HTTPResponse response, const std::optional<LocalHTTPRequestHead>& requestHead) {
    const std::string headerName(BridgeAPIConstants::Header::requestID);
    if (response.headers.contains(headerName) || !requestHead) return response;
    HTTPRequest request;
    request.method = requestHead->method;
    request.path = requestHead->target;
    request.headers = normalizedHeaders(requestHead->headers);
    std::string requestID = BridgeAPIRequestContext::normalize(request).context.requestID;
    return response.settingHeader(headerName, std::move(requestID));
}

} // namespace zephrin::LocalHTTPRequestContextMapper

/*
 * Turns a parsed request head into the HTTPRequest the provider sees, and builds what the response
 * path keeps of it. declaredContentLength and hasOnlyChunkedTransferCoding read the raw header
 * list, before names are lower-cased. requestFromHead calls normalizedHeaders, so responseContext
 * can look the request identifier up by its lower-case name. responseWithCorrelationHeader then
 * uses that context as each response is written.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"

#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zephrin::LocalHTTPRequestContextMapper {

namespace {

constexpr std::string_view transferEncodingHeader = "transfer-encoding";

} // namespace

// Only the first matching line counts, since the loop returns on it. The sign is stripped before
// the digit check because from_chars takes '-' but not '+'. The check also turns away spaces and
// any other stray character. For example "+12" gives 12, "-5" gives -5, "12a" gives 0, and twenty
// nines overflow from_chars and give 0.
std::int64_t declaredContentLength(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (!equalsIgnoringASCIICase(name, BridgeAPIConstants::Header::contentLength)) continue;
        std::string_view text = value;
        const bool negative = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
        std::int64_t length = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), length).ec != std::errc()) return 0;
        // The sign is put back only after a positive parse, so a negative length stays negative
        // for the caller to refuse.
        if (negative) length = -length;
        return length;
    }
    return 0;
}

bool hasOnlyChunkedTransferCoding(const HeaderList& headers) {
    // Codings are counted over every transfer-encoding line together. Two lines that each say
    // "chunked" make 2 codings and fail the test, just as "gzip, chunked" does.
    std::size_t codings = 0;
    bool onlyChunked = true;
    for (const auto& [name, value] : headers) {
        if (!equalsIgnoringASCIICase(name, transferEncodingHeader)) continue;
        std::string_view list = value;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string coding = trimmingWhitespaceAndNewlines(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            // Empty items between commas are skipped, so "chunked, ," still counts as one coding.
            if (coding.empty()) continue;
            ++codings;
            onlyChunked = onlyChunked && equalsIgnoringASCIICase(coding, "chunked");
        }
    }
    return codings == 0 || (codings == 1 && onlyChunked);
}

std::map<std::string, std::string> normalizedHeaders(HeaderList headers) {
    std::map<std::string, std::string> normalized;
    for (auto& [name, value] : headers) {
        for (char& c : name) c = asciiLowercased(c);
        // insert_or_assign is what lets a later line with the same lower-cased name replace the
        // earlier value. Plain insert would keep the first one instead.
        normalized.insert_or_assign(std::move(name), std::move(value));
    }
    return normalized;
}

HTTPRequest requestFromHead(LocalHTTPRequestHead&& head, std::optional<std::string> clientAddress) {
    HTTPRequest request;
    request.method = std::move(head.method);
    request.path = std::move(head.target);
    request.headers = normalizedHeaders(std::move(head.headers));
    request.clientAddress = std::move(clientAddress);
    return request;
}

LocalHTTPResponseContext responseContext(const HTTPRequest& request, int versionMajor, int versionMinor) {
    const auto found = request.headers.find(std::string(BridgeAPIConstants::Header::requestID));
    std::optional<std::string> clientRequestID;
    // Only what safeIdentifier gives is kept. It is empty when the client sent no such header, and
    // the correlation step then generates an identifier.
    if (found != request.headers.end()) clientRequestID = BridgeAPIRequestContext::safeIdentifier(found->second);
    return LocalHTTPResponseContext{versionMajor, versionMinor, std::move(clientRequestID)};
}

std::optional<std::string> clientAddress(const sockaddr_storage& peer, socklen_t length) {
    // Any family other than IPv4 or IPv6 is turned away before any byte is copied.
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return std::nullopt;
    asio::ip::tcp::endpoint remote;
    // This guard keeps the memcpy within the endpoint's own storage when length is larger than it
    // can hold.
    if (length > remote.capacity()) return std::nullopt;
    std::memcpy(remote.data(), &peer, length);
    remote.resize(length);
    // Only the address is kept; the port is dropped.
    return remote.address().to_string();
}

HTTPResponse responseWithCorrelationHeader(HTTPResponse response, const std::optional<LocalHTTPResponseContext>& context) {
    std::string headerName(BridgeAPIConstants::Header::requestID);
    // A response that already carries the header keeps its own value, and nothing is added when no
    // head was read.
    if (!context || response.headers.contains(headerName)) return response;
    response.headers.emplace(std::move(headerName),
                             context->clientRequestID ? *context->clientRequestID : BridgeAPIRequestContext::generatedRequestID());
    return response;
}

} // namespace zephrin::LocalHTTPRequestContextMapper

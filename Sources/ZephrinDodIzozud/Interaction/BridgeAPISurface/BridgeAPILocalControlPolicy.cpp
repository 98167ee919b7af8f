/*
 * Decides, from text alone, whether a client address is this machine's loopback and whether a
 * browser could have sent a request. isLoopback trims and lowercases the address, then accepts the
 * names or hands any IPv4 form to isIPv4Loopback. isIPv4Loopback splits the address into parts
 * with nonEmptyPieces and checks each part with isOctet. isBrowserBorne treats any Origin header
 * as a browser's, and otherwise tests the Host header with isLoopbackHost, which also reads
 * bracketed IPv6 and a port. Nothing is stored between calls.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalControlPolicy.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <vector>

namespace zephrin::BridgeAPILocalControlPolicy {

namespace {

constexpr std::string_view localhost = "localhost";
constexpr std::string_view ipv6Loopback = "::1";
constexpr std::string_view ipv4MappedPrefix = "::ffff:";

// The non-empty pieces of text between separators.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        // An end of 0 means a separator at the front, so an empty piece is skipped. An end of npos
        // takes the whole rest as the last piece. For example, "127..0.0.1" split on '.' gives the
        // four pieces "127", "0", "0" and "1".
        if (end != 0) pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// A decimal 0 to 255 written as such: digits only, no leading zero.
bool isOctet(std::string_view piece) {
    if (piece.empty() || piece.size() > 3) return false;
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // "0" passes but "00" and "07" do not.
    if (piece.size() > 1 && piece.front() == '0') return false;
    // At most three digits reach here, so stoi cannot overflow. "255" passes and "256" fails.
    return std::stoi(std::string(piece)) <= 255;
}

bool isPort(std::string_view text) {
    // Any run of up to five digits passes, the empty run included, so "localhost:" is taken as a
    // name with a port.
    return text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Host header value naming this machine's loopback: "localhost", an IPv4 loopback address or
// "[::1]", each with an optional ":port".
bool isLoopbackHost(std::string_view host) {
    if (host.starts_with('[')) {
        // The text after ']' must be empty or ':' plus digits. For example, "[::1]:8080" gives
        // close 4, rest ":8080" and inner "::1".
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
        const std::string inner = asciiLowercased(host.substr(1, close - 1));
        return inner == ipv6Loopback || (inner.starts_with(ipv4MappedPrefix) && isIPv4Loopback(std::string_view(inner).substr(ipv4MappedPrefix.size())));
    }
    // The name ends at the first colon. An unbracketed "::1" therefore gives an empty name and the
    // port text ":1", which isPort refuses.
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (colon != std::string_view::npos && !isPort(host.substr(colon + 1))) return false;
    return equalsIgnoringASCIICase(name, localhost) || (!name.empty() && isIPv4Loopback(name));
}

} // namespace

bool isLoopback(const std::optional<std::string>& address) {
    if (!address) return false;
    // The value is trimmed and lowercased before any comparison, so " LocalHost\n" matches.
    const std::string text = lowercased(trimmingWhitespaceAndNewlines(*address));
    if (text.empty()) return false;
    if (text == localhost || text == ipv6Loopback) return true;
    if (text.starts_with(ipv4MappedPrefix)) return isIPv4Loopback(std::string_view(text).substr(ipv4MappedPrefix.size()));
    return isIPv4Loopback(text);
}

bool isIPv4Loopback(std::string_view address) {
    if (address.find('.') != std::string_view::npos) {
        const auto beforePort = nonEmptyPieces(address, ':');
        address = beforePort.empty() ? std::string_view() : beforePort.front();
    }
    const auto pieces = nonEmptyPieces(address, '.');
    // Shorthand such as "127.1" gives two parts and fails here.
    if (pieces.size() != 4 || pieces.front() != "127") return false;
    return std::all_of(pieces.begin(), pieces.end(), isOctet);
}

bool isBrowserBorne(const HTTPRequest& request) {
    // The presence of the header decides, whatever its value, an empty one included.
    if (request.headerValue("origin")) return true;
    const auto host = request.headerValue("host");
    // A request with no Host header counts as not browser-borne.
    return host && !isLoopbackHost(trimmingWhitespaceAndNewlines(*host));
}

} // namespace zephrin::BridgeAPILocalControlPolicy

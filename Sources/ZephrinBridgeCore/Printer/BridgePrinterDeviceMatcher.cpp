#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"

#include "ZephrinBridgeCore/Printer/BridgeDeviceURIConstants.hpp"
#include "ZephrinBridgeCore/Printer/BridgePrinterReason.hpp"
#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <set>

namespace zephrin::BridgePrinterDeviceMatcher {
namespace {

using namespace device_uri_text;

// The first non-empty piece before separator; empty when there is none.
std::string_view firstPiece(std::string_view text, char separator) {
    const auto pieces = split(text, separator, 1);
    return pieces.empty() ? std::string_view{} : pieces.front();
}

// The text without "/" at either end.
std::string_view strippingSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// Decoded, trimmed, without its query and surrounding slashes, lower-cased.
std::string normalizedDeviceURI(std::string_view uri) {
    const std::string trimmed = trimmingWhitespaceAndNewlines(percentDecodedOrSame(uri));
    return lowercased(strippingSlashes(firstPiece(trimmed, '?')));
}

// The trimmed text between "://" and the next "/"; none when either is missing or it is empty.
std::optional<std::string> serviceNameComponent(std::string_view uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::string_view rest = uri.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string component = trimmingWhitespaceAndNewlines(rest.substr(0, slash));
    if (component.empty()) return std::nullopt;
    return component;
}

// The decoded value of the first query item named name (ignoring case); none when there is none.
std::optional<std::string> queryValue(std::string_view name, std::string_view uri) {
    const std::size_t question = uri.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    for (const std::string_view item : split(uri.substr(question + 1), '&')) {
        const auto parts = split(item, '=', 1);
        // The name compares ignoring case, so "Serial=" and "serial=" both count, and the first
        // matching item wins.
        if (parts.size() == 2 && equalsIgnoringCase(parts[0], name)) return percentDecodedOrSame(parts[1]);
    }
    return std::nullopt;
}

// The text without its last count user-perceived characters.
std::string droppingLastCharacters(std::string_view text, std::size_t count) {
    // Counting user-perceived characters keeps a multi-byte letter or combining mark whole; the
    // cut falls at the byte where the first dropped character starts, and a count that reaches the
    // character count gives the empty text.
    const std::vector<std::string_view> characters = userPerceivedCharacters(text);
    if (count >= characters.size()) return {};
    // With text "abc._ipp._tcp.local" and count 16, the first dropped character is the "." after
    // "abc", so "abc" is returned.
    const std::string_view firstDropped = characters[characters.size() - count];
    return std::string(text.substr(0, static_cast<std::size_t>(firstDropped.data() - text.data())));
}

// A decimal port of 0 to 65535 with an optional leading "+"; none otherwise.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t port = 0;
    // from_chars into uint16_t reports out of range above 65535, so "65536" fails while "0" and
    // "+9100" pass.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

// "[v6-address]" or "[v6-address]:port": the address without brackets and the port.
std::optional<BridgeSocketEndpoint> bracketedEndpoint(std::string_view authority) {
    // Expects authority to begin with "["; "[fe80::1]:631" gives host "fe80::1" and port 631,
    // "[fe80::1]" gives port 9100.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string host = trimmingWhitespaceAndNewlines(authority.substr(1, close - 1));
    if (host.empty()) return std::nullopt;
    const std::string_view rest = authority.substr(close + 1);
    if (rest.empty()) return BridgeSocketEndpoint(host, BridgeSocketDefault::port);
    // Any text after "]" must start with ":", so "[::1]x" is rejected, and "[::1]:" fails because
    // the port text is empty.
    if (rest.front() != ':') return std::nullopt;
    const auto port = parsePort(rest.substr(1));
    if (!port) return std::nullopt;
    return BridgeSocketEndpoint(host, *port);
}

// Adds host + ".local" on the default port, unless the host is empty.
void addCandidateHost(std::vector<BridgeSocketEndpoint>& candidates, std::string_view host) {
    const std::string trimmed = trimmingWhitespaceAndNewlines(host);
    if (trimmed.empty()) return;
    // A host of "Epson123" becomes "epson123.local" on port 9100.
    candidates.emplace_back(lowercased(trimmingWhitespaceAndNewlines(trimmed + ".local")), BridgeSocketDefault::port);
}

// Every reason lower-cased with "_" as "-", split at blanks, line breaks and ",", as one set.
std::set<std::string> normalizedReasonTokens(const std::vector<std::string>& reasons) {
    std::set<std::string> tokens;
    const auto isSeparator = [](std::string_view character) { return character == "," || isWhitespaceCharacter(character); };
    for (const std::string& reason : reasons) {
        std::string text = lowercased(reason);
        // Underscores become dashes, so "MEDIA_EMPTY" and "media-empty" give the same token; a
        // reason holding several keywords separated by commas or blanks adds each of them.
        std::replace(text.begin(), text.end(), '_', '-');
        for (const std::string_view token : split(text, isSeparator)) tokens.emplace(token);
    }
    return tokens;
}

// True when the set holds any of the wanted reasons exactly.
bool containsAny(const std::set<std::string>& tokens, std::initializer_list<std::string_view> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view reason) { return tokens.contains(std::string(reason)); });
}

} // namespace

bool liveDeviceURIsMatch(std::string_view a, std::string_view b) {
    if (normalizedDeviceURI(a) == normalizedDeviceURI(b)) return true;
    const auto identityA = dnssdServiceIdentity(a), identityB = dnssdServiceIdentity(b);
    if (identityA && identityB && *identityA == *identityB) return true;
    const auto serialA = queryValue(BridgeDeviceURIQueryKey::serial, a);
    const auto serialB = queryValue(BridgeDeviceURIQueryKey::serial, b);
    // A serial missing on either side never matches, so two URIs without serials are not equal by
    // this test.
    return serialA && serialB && equalsIgnoringCase(*serialA, *serialB);
}

std::optional<BridgeDNSSDServiceIdentity> dnssdServiceIdentity(std::string_view deviceURI) {
    if (!lowercased(deviceURI).starts_with(BridgeDeviceURIScheme::dnssd)) return std::nullopt;
    const auto component = serviceNameComponent(deviceURI);
    if (!component) return std::nullopt;
    const std::string name = trimmingWhitespaceAndNewlines(percentDecodedOrSame(*component), "./");
    const std::string lowered = lowercased(name);
    // The first type whose ".<type>.local" suffix ends the lower-cased name wins; "Office
    // Jet._ipp._tcp.local" gives name "Office Jet" and type "_ipp._tcp".
    for (const std::string_view type : BridgeDNSSDServiceType::matchOrder) {
        const std::string suffix = "." + std::string(type) + ".local";
        if (lowered.ends_with(suffix)) return BridgeDNSSDServiceIdentity(droppingLastCharacters(name, suffix.size()), type);
    }
    return std::nullopt;
}

std::optional<BridgeSocketEndpoint> socketEndpoint(std::string_view deviceURI) {
    if (!lowercased(deviceURI).starts_with(BridgeDeviceURIScheme::socket)) return std::nullopt;
    // find cannot miss here, because the scheme check above guarantees that "://" is present.
    const std::string_view afterScheme = deviceURI.substr(deviceURI.find("://") + 3);
    const auto withoutPath = split(afterScheme, '/', 1);
    const std::string_view authorityAndQuery = withoutPath.empty() ? afterScheme : withoutPath.front();
    const auto withoutQuery = split(authorityAndQuery, '?', 1);
    const std::string_view authority = withoutQuery.empty() ? authorityAndQuery : withoutQuery.front();
    // An IPv6 host holds ":" itself, so it is bracketed and must not be split at its first ":".
    const std::string trimmedAuthority = trimmingWhitespaceAndNewlines(authority);
    if (trimmedAuthority.starts_with('[')) return bracketedEndpoint(trimmedAuthority);
    // Split at the first ":" only; a host without a port gets 9100, and a port piece outside 0 to
    // 65535 rejects the whole URI.
    const auto pieces = split(authority, ':', 1);
    if (pieces.empty()) return std::nullopt;
    const std::string host = trimmingWhitespaceAndNewlines(pieces[0]);
    if (host.empty()) return std::nullopt;
    if (pieces.size() == 1) return BridgeSocketEndpoint(host, BridgeSocketDefault::port);
    const auto port = parsePort(pieces[1]);
    if (!port) return std::nullopt;
    return BridgeSocketEndpoint(host, *port);
}

std::vector<BridgeSocketEndpoint> socketEndpointCandidates(std::string_view deviceURI) {
    if (auto endpoint = socketEndpoint(deviceURI)) return {*endpoint};
    const auto identity = dnssdServiceIdentity(deviceURI);
    if (!identity || identity->type() != BridgeDNSSDServiceType::pdlDatastreamTCP) return {};
    const std::string& name = identity->name();
    std::vector<BridgeSocketEndpoint> candidates;
    // Three guesses in order: the whole name made alphanumeric, its first word joined to its last
    // dash piece, and the last dash piece alone; "epson et-8550 series-a1b2c3" gives
    // "epsonet8550seriesa1b2c3.local", "epsona1b2c3.local" and "a1b2c3.local".
    addCandidateHost(candidates, alphanumericOnly(name));
    const auto dashPieces = split(name, '-');
    if (!dashPieces.empty()) {
        const std::string last = alphanumericOnly(dashPieces.back());
        const auto words = split(name, [](std::string_view c) { return c == "-" || isWhitespaceCharacter(c); });
        const std::string first = words.empty() ? std::string() : alphanumericOnly(words.front());
        addCandidateHost(candidates, first + last);
        addCandidateHost(candidates, last);
    }
    // Duplicates are dropped keeping the first order: a name without dashes, such as "printer",
    // makes the first and third guesses equal and leaves "printer.local" and
    // "printerprinter.local".
    std::vector<BridgeSocketEndpoint> unique;
    for (BridgeSocketEndpoint& candidate : candidates)
        if (std::find(unique.begin(), unique.end(), candidate) == unique.end()) unique.push_back(std::move(candidate));
    return unique;
}

bool socketEndpointLikelyMatches(const BridgeSocketEndpoint& endpoint, const BridgeDNSSDServiceIdentity& service) {
    // Both sides are reduced to lower-case letters and digits, the host without its ".local"
    // suffixes.
    const std::string host = lowercased(alphanumericOnly(removingLocalSuffixes(endpoint.host())));
    const std::string name = lowercased(alphanumericOnly(service.name()));
    // A side under 5 characters is too short to judge and never matches.
    if (characterCount(host) < 5 || characterCount(name) < 5) return false;
    // Either contains the other, or they share more than 4 trailing characters: host "epsona1b2c3"
    // and name "epsonet8550seriesa1b2c3" share "a1b2c3", 6 characters, so they match.
    return name.find(host) != std::string::npos || host.find(name) != std::string::npos ||
           commonSuffixLength(host, name) > 4;
}

bool hasConnectionIssueReason(const std::vector<std::string>& reasons) {
    using namespace BridgePrinterReason;
    // Any of the five connection reasons counts, offlineReport included whatever the printer
    // state.
    return containsAny(normalizedReasonTokens(reasons),
                       {connectingToDevice, offline, offlineReport, printerUnreachable, unreachable});
}

bool hasActionableConnectionIssueReason(const std::vector<std::string>& reasons, bool printerStateIsIdle) {
    using namespace BridgePrinterReason;
    const auto tokens = normalizedReasonTokens(reasons);
    // The four definite connection reasons always count; offlineReport alone counts only while the
    // printer is not idle, so an idle printer reporting only that is not actionable.
    if (containsAny(tokens, {connectingToDevice, offline, printerUnreachable, unreachable})) return true;
    return !printerStateIsIdle && tokens.contains(std::string(offlineReport));
}

bool hasAttentionReason(const std::vector<std::string>& reasons) {
    using namespace BridgePrinterReason;
    // A token must equal a listed reason exactly, so a longer keyword that merely contains one of
    // them does not count.
    return containsAny(normalizedReasonTokens(reasons), {mediaEmpty, mediaNeeded, paperEmpty, paperOut, outOfPaper, mediaJam,
                                                         paperJam, doorOpen, coverOpen, paused, printerStopped});
}

} // namespace zephrin::BridgePrinterDeviceMatcher

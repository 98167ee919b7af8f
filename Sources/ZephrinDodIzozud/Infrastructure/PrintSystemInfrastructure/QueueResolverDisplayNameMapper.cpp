/*
 * Pulls the host or service part out of a device address and strips the DNS-SD printer service
 * suffixes from it, giving the readable name QueueResolver prefers over a queue's own name.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverDisplayNameMapper.hpp"

#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::QueueResolverDisplayNameMapper {
namespace {

// The text between the first "://" and the next "/", trimmed; none when either is missing or
// nothing is left.
std::optional<std::string> serviceNameComponent(std::string_view deviceURI) {
    const std::size_t scheme = deviceURI.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t start = scheme + 3;
    const std::size_t slash = deviceURI.find('/', start);
    if (slash == std::string_view::npos) return std::nullopt;
    std::string component = trimmingWhitespaceAndNewlines(deviceURI.substr(start, slash - start));
    if (component.empty()) return std::nullopt;
    return component;
}

// The text without any occurrence of part, found from left to right without overlaps.
std::string removingAll(std::string_view text, std::string_view part) {
    std::string result;
    std::size_t position = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, position)) {
        result.append(text.substr(position, at - position));
        // Searching resumes after the whole match, so matches never overlap.
        position = at + part.size();
    }
    result.append(text.substr(position));
    return result;
}

} // namespace

std::optional<std::string> serviceDisplayName(std::optional<std::string_view> deviceURI) {
    if (!deviceURI) return std::nullopt;
    const auto component = serviceNameComponent(*deviceURI);
    if (!component) return std::nullopt;
    // Decoding comes before the suffix removal, so the suffixes are matched in the decoded text.
    std::string name = device_uri_text::percentDecodedOrSame(*component);
    // A suffix is removed wherever it occurs, not only at the end.
    for (std::string_view suffix : {"._pdl-datastream._tcp.local.", "._ipps._tcp.local.", "._ipp._tcp.local."}) name = removingAll(name, suffix);
    name = trimmingWhitespaceAndNewlines(name, "./");
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace zephrin::QueueResolverDisplayNameMapper

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverDisplayNameMapper.hpp"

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();)
        if (!decodeNextScalar(text, offset)) return false;
    return true;
}

// The text with every "%XX" decoded; none when an escape is malformed or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUTF8(decoded)) return std::nullopt;
    return decoded;
}

void removeAll(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The text without white space, line breaks, "." and "/" at either end.
std::string trimmedOfDotsAndSlashes(const std::string& text) {
    std::string current = text;
    while (true) {
        std::string next = trimmingWhitespaceAndNewlines(current);
        const std::size_t first = next.find_first_not_of("./");
        if (first == std::string::npos) return {};
        const std::size_t last = next.find_last_not_of("./");
        next = next.substr(first, last - first + 1);
        if (next == current) return next;
        current = std::move(next);
    }
}

} // namespace

std::optional<std::string> serviceDisplayName(std::optional<std::string_view> deviceURI) {
    if (!deviceURI) return std::nullopt;
    const auto component = serviceNameComponent(*deviceURI);
    if (!component) return std::nullopt;
    std::string name = percentDecoded(*component).value_or(*component);
    for (std::string_view suffix : {"._pdl-datastream._tcp.local.", "._ipps._tcp.local.", "._ipp._tcp.local."}) removeAll(name, suffix);
    name = trimmedOfDotsAndSlashes(name);
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace zephrin::QueueResolverDisplayNameMapper

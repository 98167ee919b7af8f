#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

namespace zephrin {

std::string lowercasedHeaderName(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::optional<std::string> headerValue(const std::map<std::string, std::string>& headers, std::string_view name) {
    const std::string wanted = lowercasedHeaderName(name);
    if (const auto exact = headers.find(wanted); exact != headers.end()) return exact->second;
    for (const auto& [storedName, value] : headers)
        if (lowercasedHeaderName(storedName) == wanted) return value;
    return std::nullopt;
}

std::optional<std::string> HTTPRequest::headerValue(std::string_view name) const { return zephrin::headerValue(headers, name); }

HTTPRequest HTTPRequest::settingHeader(std::string_view name, std::string value) const {
    HTTPRequest copy = *this;
    const std::string lowered = lowercasedHeaderName(name);
    std::erase_if(copy.headers, [&](const auto& entry) { return lowercasedHeaderName(entry.first) == lowered; });
    copy.headers[lowered] = std::move(value);
    return copy;
}

} // namespace zephrin

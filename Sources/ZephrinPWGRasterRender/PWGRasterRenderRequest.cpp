#include "ZephrinPWGRasterRender/PWGRasterRenderRequest.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {

PWGRasterRenderRequest::PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string body)
    : body(std::move(body)) {
    for (const auto& [name, value] : headers) this->headers.emplace(lowercased(name), value);
}

std::optional<std::string_view> PWGRasterRenderRequest::header(std::string_view name) const {
    const auto found = headers.find(std::string(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

} // namespace zephrin

/*
 * Builds a render request in one of two ways: it owns its body in a shared string, or it views
 * bytes that another owner keeps alive. Header names are lower-cased on the way in, so header()
 * finds them by exact match. The file also reads a finished raster file back whole with positioned
 * reads.
 */
#include "ZephrinPWGRasterRender/PWGRasterRenderRequest.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"

namespace zephrin {

PWGRasterRenderRequest::PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string body) {
    // The string moves into a shared block first and body views that block, so every copy of the
    // request views the same bytes and keeps them alive through bodyOwner_.
    auto owned = std::make_shared<const std::string>(std::move(body));
    this->body = *owned;
    bodyOwner_ = std::move(owned);
    // emplace keeps only the first of two names that lower-case alike, in the map's sorted order.
    for (const auto& [name, value] : headers) this->headers.emplace(lowercased(name), value);
}

PWGRasterRenderRequest::PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string_view body,
                                               std::shared_ptr<const void> keepAlive, int bodyDescriptor)
    : body(body), bodyDescriptor(bodyDescriptor), bodyOwner_(std::move(keepAlive)) {
    for (const auto& [name, value] : headers) this->headers.emplace(lowercased(name), value);
}

// Only lower-case names are stored, so a mixed-case name finds nothing. The view points into this
// request's map.
std::optional<std::string_view> PWGRasterRenderRequest::header(std::string_view name) const {
    const auto found = headers.find(std::string(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

std::string PWGRasterFile::bytes() const {
    std::string data(size_, '\0');
    std::size_t done = 0;
    while (done < size_) {
        // pread reads at its own offset, so the descriptor's position never moves. After a short
        // read the loop resumes at done: for a 10-byte file that returns 6, the next call asks 4
        // bytes at offset 6. EINTR retries, and zero bytes before size_ means the file is shorter
        // than recorded.
        const ssize_t count = ::pread(descriptor_.get(), data.data() + done, size_ - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw PWGRasterRenderError::outputReadFailed(std::generic_category().message(errno));
        if (count == 0) throw PWGRasterRenderError::outputReadFailed("the file ended early");
        done += static_cast<std::size_t>(count);
    }
    return data;
}

} // namespace zephrin

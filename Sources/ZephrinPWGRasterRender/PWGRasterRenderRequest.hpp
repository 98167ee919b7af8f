// The input and output of one raster render: the request's headers (names lower-cased) and image
// bytes, and the PWG raster file with the headers that describe it. The request is a value, safe to
// copy: its copies share the bytes, which live as long as the last of them. The result owns its open
// file, so it moves but does not copy.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"

namespace zephrin {

struct PWGRasterRenderRequest {
    std::map<std::string, std::string> headers;
    // The image bytes, kept alive by the request.
    std::string_view body;
    // An open file whose first body.size() bytes are the body (the server's spool file), kept open by
    // the request; -1 when the bytes lie only in memory.
    int bodyDescriptor = -1;

    // Lower-cases every header name and takes the bytes over.
    // Requires: the names are distinct after lower-casing.
    PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string body);
    // Lower-cases every header name and reads the bytes where they are, without a copy (a photo is
    // megabytes, which a copy would add to the render's peak): keepAlive holds them, and bodyDescriptor
    // when given, for as long as the request or a copy of it lives.
    // Requires: the names are distinct after lower-casing; keepAlive keeps body's bytes unchanged, or
    // is null and the caller keeps them so for the life of the request and its copies; the same for
    // bodyDescriptor and its file when it is not -1.
    PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string_view body,
                           std::shared_ptr<const void> keepAlive, int bodyDescriptor = -1);

    // The value of the header whose lower-case name is name; none when it is missing.
    std::optional<std::string_view> header(std::string_view name) const;

private:
    std::shared_ptr<const void> bodyOwner_;
};

// A written raster file: its open descriptor, its name already gone, and its size. The file's space is
// freed when the descriptor closes. Reading it from several threads at once is safe (reads take
// their own offsets).
class PWGRasterFile {
public:
    PWGRasterFile() = default;
    PWGRasterFile(UniqueFileDescriptor descriptor, std::size_t size) : descriptor_(std::move(descriptor)), size_(size) {}

    int descriptor() const { return descriptor_.get(); }
    std::size_t size() const { return size_; }
    // Gives the open descriptor up to the caller.
    UniqueFileDescriptor releaseDescriptor() { return std::move(descriptor_); }

    // All the file's bytes; throws PWGRasterRenderError outputReadFailed with the cause when they
    // cannot be read.
    std::string bytes() const;

private:
    UniqueFileDescriptor descriptor_;
    std::size_t size_ = 0;
};

struct PWGRasterRenderResult {
    PWGRasterFile data;
    // The nine "X-Zephrin-PWG-" response headers, names in the case they are sent in.
    std::map<std::string, std::string> headers;
};

} // namespace zephrin

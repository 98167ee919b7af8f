// The bytes of a request body: immutable and shared, so copying a request never copies its body.
// A body either owns its bytes in memory or maps the spool file it was written to, whose pages stay
// out of memory until something reads them. Safe to share across threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"

namespace zephrin {

class HTTPBody {
public:
    HTTPBody() = default;
    // Takes the bytes over without copying them; implicit, since a body is its bytes.
    HTTPBody(std::string bytes);
    HTTPBody(const char* bytes) : HTTPBody(std::string(bytes)) {}

    // Maps the first size bytes of an open file read-only; the mapping outlives the descriptor and the
    // file's name, and keepAlive lives as long as the mapping. Throws std::system_error when the file
    // cannot be mapped.
    static HTTPBody mappingFile(int descriptor, std::size_t size, std::shared_ptr<const void> keepAlive = nullptr);
    // The same, and the body keeps the descriptor open for those who read the file rather than the
    // mapping (descriptor()).
    static HTTPBody mappingFile(UniqueFileDescriptor descriptor, std::size_t size, std::shared_ptr<const void> keepAlive = nullptr);

    // The open file whose first size() bytes are the body; -1 for a body that lies only in memory.
    int descriptor() const { return descriptor_; }

    std::string_view view() const { return view_; }
    const char* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::string toString() const { return std::string(view_); }

    friend bool operator==(const HTTPBody& a, std::string_view b) { return a.view_ == b; }

private:
    std::shared_ptr<const void> owner_;
    std::string_view view_;
    int descriptor_ = -1;
};

} // namespace zephrin

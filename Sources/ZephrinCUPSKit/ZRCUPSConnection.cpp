/*
 * Opens and owns one libcups HTTP connection to the configured scheduler; ownership moves between
 * objects, and the handle is closed once, by close() or by the destructor.
 */
#include "ZephrinCUPSKit/ZRCUPSConnection.hpp"

#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"

#include <sys/socket.h>

namespace zephrin {

ZRCUPSConnection ZRCUPSConnection::open() {
    // Any address family, encryption only if the server asks, a blocking connection and a 30000 ms
    // time-out; no cancel flag.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                                nullptr);
    if (http == nullptr)
        throw ZRCUPSError(ZRCUPSErrorCode::cupsConnectionFailed, "Unable to connect to local CUPS server.",
                          {{"cups_error", static_cast<int>(cupsLastError())},
                           {"cups_error_message", ZRUTF8Text(cupsLastErrorString())}});
    return ZRCUPSConnection(http);
}

// The moved-from object is left null, so its destructor closes nothing.
ZRCUPSConnection::ZRCUPSConnection(ZRCUPSConnection&& other) noexcept : http_(other.http_) { other.http_ = nullptr; }

ZRCUPSConnection& ZRCUPSConnection::operator=(ZRCUPSConnection&& other) noexcept {
    if (this != &other) {
        // The handle this object held is closed before it takes the other's.
        close();
        http_ = other.http_;
        other.http_ = nullptr;
    }
    return *this;
}

ZRCUPSConnection::~ZRCUPSConnection() { close(); }

void ZRCUPSConnection::close() noexcept {
    // http_ is reset to null, so a second close() or the destructor after close() does nothing.
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
}

} // namespace zephrin

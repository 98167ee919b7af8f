// One blocking connection to the CUPS server that libcups is configured for (cupsServer, ippPort), closed
// when the object goes away or by close(). Move-only; used by one thread at a time.
#pragma once

#include <cups/cups.h>

namespace zephrin {

class ZRCUPSConnection {
public:
    // Connects with any address family, encryption only when requested and a 30-second time-out; throws
    // ZRCUPSError code 5 with "cups_error" and "cups_error_message" when no connection can be made.
    static ZRCUPSConnection open();

    ZRCUPSConnection(ZRCUPSConnection&& other) noexcept;
    ZRCUPSConnection& operator=(ZRCUPSConnection&& other) noexcept;
    ZRCUPSConnection(const ZRCUPSConnection&) = delete;
    ZRCUPSConnection& operator=(const ZRCUPSConnection&) = delete;
    ~ZRCUPSConnection();

    http_t* get() const { return http_; }
    void close() noexcept;

private:
    explicit ZRCUPSConnection(http_t* http) : http_(http) {}

    http_t* http_;
};

} // namespace zephrin

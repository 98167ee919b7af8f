// What a connection hands to the response provider: the complete request, or the error that ended
// it, and the provider's signature. The request time-out error is std::errc::timed_out. Plain values;
// safe to share.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"

#include <exception>
#include <functional>
#include <system_error>
#include <variant>

namespace zephrin {

using LocalHTTPRequestResult = std::variant<HTTPRequest, std::exception_ptr>;

// Turns a result into the response to write. Must not throw: every failure is already a response.
using LocalHTTPResponseProvider = std::function<HTTPResponse(const LocalHTTPRequestResult&)>;

// The error handed to the provider when a request or its provider ran out of time.
inline std::exception_ptr makeRequestTimedOutError() {
    return std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::timed_out), "request timed out"));
}

// The error handed to the provider when the server has no room for a request (a full work queue, a
// spent spool or head budget). It is the time-out error, so the provider answers it as it answers a
// time-out: 503 "request-timed-out", which tells the client to try again later.
inline std::exception_ptr makeServerBusyError() {
    return std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::timed_out), "the server is busy"));
}

// True when error is the time-out error of makeRequestTimedOutError or makeServerBusyError.
inline bool isRequestTimedOutError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& systemError) {
        return systemError.code() == std::errc::timed_out;
    } catch (...) {
        return false;
    }
}

} // namespace zephrin

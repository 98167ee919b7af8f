// The description of the failure being handled, for user messages and events. Stateless; safe from
// any thread.
#pragma once

#include <exception>
#include <string>

namespace zephrin {

// what() of the exception in flight, or "unknown error" for one that is no std::exception.
// Requires: called inside a catch block.
inline std::string currentExceptionDescription() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zephrin

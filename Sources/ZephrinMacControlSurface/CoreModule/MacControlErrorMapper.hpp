// Turns any failure of the control library into the one Chinese sentence the apps show. Stateless;
// safe from any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"

namespace zephrin::MacControlErrorMapper {

// The sentence for error; fallback where the error carries nothing worth showing (an unexpected
// status, an unreadable reply, a command error without a message).
std::string userMessage(const std::exception& error, std::string_view fallback);
std::string userMessage(const std::exception_ptr& error, std::string_view fallback);

// True when error is a command time-out (or any error whose code is 124).
bool isTimeout(const std::exception_ptr& error);

} // namespace zephrin::MacControlErrorMapper

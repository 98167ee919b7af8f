/*
 * Maps a caught failure to the one sentence the user sees, and tells whether it was a time-out.
 * API errors and command errors get fixed sentences or their own text, and any other
 * std::exception has its what() text passed through the sanitizer. The exception_ptr forms rethrow
 * the pointer to recover the concrete type.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorMapper.hpp"

#include <system_error>

#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

namespace zephrin::MacControlErrorMapper {

std::string userMessage(const std::exception& error, std::string_view fallback) {
    if (const auto* api = dynamic_cast<const MacControlAPIError*>(&error)) {
        switch (api->errorCase()) {
        // Only a transport failure shows its own description, sanitized; the status and reply
        // cases fall to fallback.
        case MacControlAPIError::Case::transportFailed: return MacControlErrorSanitizer::sanitize(api->description());
        case MacControlAPIError::Case::invalidEndpoint: return "本机控制地址无效。";
        case MacControlAPIError::Case::unexpectedStatus:
        case MacControlAPIError::Case::invalidResponse: return std::string(fallback);
        }
    }
    if (const auto* command = dynamic_cast<const MacControlCommandError*>(&error)) {
        switch (command->reasonCode()) {
        case MacControlErrorCode::launchAgentMissingConfiguration: return "没有找到启动配置，请重新运行安装器。";
        case MacControlErrorCode::commandTimedOut: return "操作超时，请稍后重试。";
        // Any other reason code shows the command's safe message, or fallback when that message is
        // empty.
        default: return command->safeMessage().empty() ? std::string(fallback) : command->safeMessage();
        }
    }
    return MacControlErrorSanitizer::sanitize(error.what());
}

std::string userMessage(const std::exception_ptr& error, std::string_view fallback) {
    try {
        // A null pointer, or a thrown object that is not a std::exception, ends in fallback.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return userMessage(caught, fallback);
    } catch (...) {
    }
    return std::string(fallback);
}

bool isTimeout(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const MacControlCommandError& command) {
        return command.reasonCode() == MacControlErrorCode::commandTimedOut;
    } catch (const std::system_error& system) {
        // A system_error counts when its code value equals the command error's time-out status,
        // whatever its category.
        return system.code().value() == MacControlCommandError::timedOutStatus;
    } catch (...) {
    }
    return false;
}

} // namespace zephrin::MacControlErrorMapper

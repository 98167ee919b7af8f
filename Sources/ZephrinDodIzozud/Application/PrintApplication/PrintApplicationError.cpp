/*
 * Builds the print application error, whose user text serves both as what() and as publicMessage,
 * plus two named constructors for common failures.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"

namespace zephrin {

PrintApplicationError::PrintApplicationError(PrintApplicationErrorCode code, std::string publicMessage,
                                             std::optional<std::string> diagnosticMessage, std::exception_ptr underlyingError)
    : std::runtime_error(publicMessage),
      code_(code),
      publicMessage_(std::move(publicMessage)),
      diagnosticMessage_(std::move(diagnosticMessage)),
      underlyingError_(std::move(underlyingError)) {}

PrintApplicationError PrintApplicationError::queueNotFound(const std::string& queueName) {
    return PrintApplicationError(PrintApplicationErrorCode::queueNotFound, "Mac 上未找到打印队列 " + queueName + "。",
                                 "queue=" + queueName);
}

PrintApplicationError PrintApplicationError::serviceStopped() {
    return PrintApplicationError(PrintApplicationErrorCode::commandFailed, std::string(printApplicationServiceStoppedMessage));
}

} // namespace zephrin

// The failure of a print application use case: one of 22 stable codes, the user text (the error's
// description), an optional text for logs and the failure that caused it. The API's error mapping
// decides by the code alone. A plain value; safe to copy across threads.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

enum class PrintApplicationErrorCode {
    noQueueFound,
    commandFailed,
    invalidRequest,
    requestTooLarge,
    unsupportedContentType,
    invalidImageBundlePayload,
    missingImageBundleManifest,
    missingQueueHeader,
    missingJobStatusQuery,
    queueNotFound,
    emptyBody,
    rateLimited,
    missingValidationSnapshot,
    validationMismatch,
    cupsValidateJobFailed,
    printerBusy,
    printerPaused,
    printerSearching,
    printerOffline,
    printerUnavailable,
    invalidJobID,
    missingJobOwnership,
};

inline constexpr RawValueTable<PrintApplicationErrorCode, 22> printApplicationErrorCodeRawValues{{{
    {PrintApplicationErrorCode::noQueueFound, "no-queue-found"},
    {PrintApplicationErrorCode::commandFailed, "command-failed"},
    {PrintApplicationErrorCode::invalidRequest, "invalid-request"},
    {PrintApplicationErrorCode::requestTooLarge, "request-too-large"},
    {PrintApplicationErrorCode::unsupportedContentType, "unsupported-content-type"},
    {PrintApplicationErrorCode::invalidImageBundlePayload, "invalid-image-bundle-payload"},
    {PrintApplicationErrorCode::missingImageBundleManifest, "missing-image-bundle-manifest"},
    {PrintApplicationErrorCode::missingQueueHeader, "missing-queue-header"},
    {PrintApplicationErrorCode::missingJobStatusQuery, "missing-job-status-query"},
    {PrintApplicationErrorCode::queueNotFound, "queue-not-found"},
    {PrintApplicationErrorCode::emptyBody, "empty-body"},
    {PrintApplicationErrorCode::rateLimited, "rate-limited"},
    {PrintApplicationErrorCode::missingValidationSnapshot, "missing-validation-snapshot"},
    {PrintApplicationErrorCode::validationMismatch, "validation-mismatch"},
    {PrintApplicationErrorCode::cupsValidateJobFailed, "cups-validate-job-failed"},
    {PrintApplicationErrorCode::printerBusy, "printer-busy"},
    {PrintApplicationErrorCode::printerPaused, "printer-paused"},
    {PrintApplicationErrorCode::printerSearching, "printer-searching"},
    {PrintApplicationErrorCode::printerOffline, "printer-offline"},
    {PrintApplicationErrorCode::printerUnavailable, "printer-unavailable"},
    {PrintApplicationErrorCode::invalidJobID, "invalid-job-id"},
    {PrintApplicationErrorCode::missingJobOwnership, "missing-job-ownership"},
}}};

// The kebab-case raw value, such as "queue-not-found".
constexpr std::string_view rawValue(PrintApplicationErrorCode code) { return printApplicationErrorCodeRawValues.rawValue(code); }
// The code whose raw value equals text exactly (letter case included); none otherwise.
constexpr std::optional<PrintApplicationErrorCode> printApplicationErrorCodeFromRawValue(std::string_view text) {
    return printApplicationErrorCodeRawValues.fromRawValue(text);
}

class PrintApplicationError : public std::runtime_error {
public:
    // what() is publicMessage.
    PrintApplicationError(PrintApplicationErrorCode code, std::string publicMessage,
                          std::optional<std::string> diagnosticMessage = std::nullopt,
                          std::exception_ptr underlyingError = nullptr);

    // "Mac 上未找到打印队列 <name>。" with the diagnostic "queue=<name>".
    static PrintApplicationError queueNotFound(const std::string& queueName);
    // The error of an operation once the service object is gone: "Lumeko助手服务已停止。".
    static PrintApplicationError serviceStopped();

    PrintApplicationErrorCode code() const { return code_; }
    const std::string& publicMessage() const { return publicMessage_; }
    const std::optional<std::string>& diagnosticMessage() const { return diagnosticMessage_; }
    const std::exception_ptr& underlyingError() const { return underlyingError_; }

private:
    PrintApplicationErrorCode code_;
    std::string publicMessage_;
    std::optional<std::string> diagnosticMessage_;
    std::exception_ptr underlyingError_;
};

// The public message of the service being gone, shared by every fallback.
inline constexpr std::string_view printApplicationServiceStoppedMessage = "Lumeko助手服务已停止。";

} // namespace zephrin

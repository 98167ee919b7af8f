// The error of reading and routing an HTTP request of the bridge API. The API error mapping decides
// by the case alone; the carried text only describes the failure. A plain value; safe to share.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

class BridgeError : public std::runtime_error {
public:
    enum class Case {
        commandFailed,
        invalidImageBundlePayload,
        queueNotFound,
        validationMismatch,
        cupsValidateJobFailed,
        noQueueFound,
        invalidRequest,
        requestTooLarge,
        unsupportedContentType,
        disabledPDFSubmitEndpoint,
        missingImageBundleManifest,
        unauthorized,
        missingPairingCode,
        invalidPairingCode,
        missingQueueHeader,
        missingJobStatusQuery,
        emptyBody,
        rateLimited,
        missingValidationSnapshot,
    };

    // Requires: text is given only for the first five cases, which carry one.
    explicit BridgeError(Case errorCase, std::string text = {});

    Case errorCase() const { return case_; }
    // The carried text of the first five cases; empty for the others.
    const std::string& text() const { return text_; }

private:
    Case case_;
    std::string text_;
};

// The case's name in code, as "requestTooLarge".
std::string_view caseName(BridgeError::Case errorCase);

} // namespace zephrin

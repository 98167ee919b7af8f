// The error of reading and routing an HTTP request of the bridge API: 19 cases, five of which carry a
// text. Its description (what()) is the case's fixed Chinese text or built from the carried text; the
// API error mapping decides by the case alone and never shows the description. A plain value; safe to
// share.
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

    // Requires: text is given only for the first five cases, which carry one (the queue name for
    // queueNotFound, the CUPS text for cupsValidateJobFailed).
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

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

namespace zephrin {

namespace {

std::string describe(BridgeError::Case errorCase, const std::string& text) {
    std::string description = "BridgeError." + std::string(caseName(errorCase));
    if (!text.empty()) description += ": " + text;
    return description;
}

} // namespace

BridgeError::BridgeError(Case errorCase, std::string text)
    : std::runtime_error(describe(errorCase, text)), case_(errorCase), text_(std::move(text)) {}

std::string_view caseName(BridgeError::Case errorCase) {
    using Case = BridgeError::Case;
    switch (errorCase) {
    case Case::commandFailed: return "commandFailed";
    case Case::invalidImageBundlePayload: return "invalidImageBundlePayload";
    case Case::queueNotFound: return "queueNotFound";
    case Case::validationMismatch: return "validationMismatch";
    case Case::cupsValidateJobFailed: return "cupsValidateJobFailed";
    case Case::noQueueFound: return "noQueueFound";
    case Case::invalidRequest: return "invalidRequest";
    case Case::requestTooLarge: return "requestTooLarge";
    case Case::unsupportedContentType: return "unsupportedContentType";
    case Case::disabledPDFSubmitEndpoint: return "disabledPDFSubmitEndpoint";
    case Case::missingImageBundleManifest: return "missingImageBundleManifest";
    case Case::unauthorized: return "unauthorized";
    case Case::missingPairingCode: return "missingPairingCode";
    case Case::invalidPairingCode: return "invalidPairingCode";
    case Case::missingQueueHeader: return "missingQueueHeader";
    case Case::missingJobStatusQuery: return "missingJobStatusQuery";
    case Case::emptyBody: return "emptyBody";
    case Case::rateLimited: return "rateLimited";
    case Case::missingValidationSnapshot: return "missingValidationSnapshot";
    }
    return "unknown";
}

} // namespace zephrin

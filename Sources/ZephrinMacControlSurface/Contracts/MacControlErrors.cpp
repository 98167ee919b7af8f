/*
 * Builds the two error types of the control library. MacControlAPIError comes from four named
 * factories; each sets its case and fills the description or status code only where that case has
 * one. MacControlCommandError stores its message only after sanitizing it. An API error reports
 * itself through the reason code its case maps to.
 */
#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

#include <utility>

namespace zephrin {

MacControlAPIError::MacControlAPIError(Case errorCase, std::string description, int statusCode)
    : case_(errorCase), description_(std::move(description)), statusCode_(statusCode) {}

MacControlAPIError MacControlAPIError::transportFailed(std::string description) {
    return MacControlAPIError(Case::transportFailed, std::move(description), 0);
}
// Only this case keeps a status code. The others store 0, and an empty description unless
// transportFailed supplied one.
MacControlAPIError MacControlAPIError::unexpectedStatus(int statusCode) {
    return MacControlAPIError(Case::unexpectedStatus, {}, statusCode);
}
MacControlAPIError MacControlAPIError::invalidEndpoint() { return MacControlAPIError(Case::invalidEndpoint, {}, 0); }
MacControlAPIError MacControlAPIError::invalidResponse() { return MacControlAPIError(Case::invalidResponse, {}, 0); }

MacControlErrorCode MacControlAPIError::reasonCode() const {
    switch (case_) {
    case Case::transportFailed: return MacControlErrorCode::transportFailed;
    case Case::unexpectedStatus: return MacControlErrorCode::unexpectedStatus;
    case Case::invalidEndpoint: return MacControlErrorCode::invalidEndpoint;
    case Case::invalidResponse: return MacControlErrorCode::invalidResponse;
    }
    // Reached only if case_ holds a value outside the four cases; such a value reads as
    // invalidResponse.
    return MacControlErrorCode::invalidResponse;
}

// Gives the raw text of the reason code, so a transportFailed error reads as
// mac-control-transport-failed.
const char* MacControlAPIError::what() const noexcept { return rawValue(reasonCode()).data(); }

MacControlCommandError::MacControlCommandError(std::string executable, int terminationStatus, MacControlErrorCode reasonCode,
                                               std::string_view message)
    : executable_(std::move(executable)), terminationStatus_(terminationStatus), reasonCode_(reasonCode),
      safeMessage_(MacControlErrorSanitizer::sanitize(message)) {}

} // namespace zephrin

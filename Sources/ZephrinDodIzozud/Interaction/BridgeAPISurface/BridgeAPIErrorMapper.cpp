/*
 * Turns any failure into the bridge API's HTTP answer (status, reason code and that code's public
 * message) and into a one-line cause for the failure log. map rethrows the stored exception and
 * picks a mapping by the error's type, trying the catch clauses top to bottom. BridgeError cases
 * go through errorCode and statusCode, and print application errors go through a switch on their
 * code. failureCause follows a print application error down to the error beneath it and names the
 * files that file errors carry. The reply's message always comes from the reason code, never from
 * the error's text.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestResult.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadCustodyStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskControlledExtensionAdapter.hpp"

#include <filesystem>

namespace zephrin {

namespace {

namespace Status = BridgeAPIConstants::HTTPStatus;
using BridgeAPIConstants::ErrorCode;
using Case = BridgeError::Case;

// The message is looked up from errorCode alone, so two errors with the same reason code always
// get identical message text.
BridgeAPIErrorMapping mapping(int statusCode, ErrorCode errorCode) {
    return {statusCode, errorCode, std::string(BridgeAPIConstants::publicMessage(errorCode))};
}

// A print application failure by its code alone.
BridgeAPIErrorMapping mapping(PrintApplicationErrorCode code) {
    using Code = PrintApplicationErrorCode;
    // No default: a value outside the listed enumerators leaves the switch and gets the
    // internal-server-error "unknown" mapping below.
    switch (code) {
    // The same "offline" reason comes with different statuses: noQueueFound gives
    // service-unavailable here, queueNotFound gives not-found further down.
    case Code::noQueueFound: return mapping(Status::serviceUnavailable, ErrorCode::offline);
    case Code::commandFailed: return mapping(Status::serviceUnavailable, ErrorCode::printerRejected);
    case Code::invalidRequest: return mapping(Status::badRequest, ErrorCode::invalidRequest);
    case Code::requestTooLarge: return mapping(Status::payloadTooLarge, ErrorCode::requestTooLarge);
    case Code::unsupportedContentType: return mapping(Status::unsupportedMediaType, ErrorCode::invalidTicket);
    case Code::invalidImageBundlePayload:
    case Code::missingImageBundleManifest:
    case Code::missingValidationSnapshot:
    case Code::validationMismatch:
    // Every malformed or unvalidated payload case shares one answer: unprocessable content with
    // invalidTicket.
    case Code::cupsValidateJobFailed: return mapping(Status::unprocessableContent, ErrorCode::invalidTicket);
    case Code::missingQueueHeader: return mapping(Status::badRequest, ErrorCode::missingQueue);
    case Code::missingJobStatusQuery: return mapping(Status::badRequest, ErrorCode::missingJobQuery);
    case Code::queueNotFound: return mapping(Status::notFound, ErrorCode::offline);
    case Code::emptyBody: return mapping(Status::badRequest, ErrorCode::emptyBody);
    case Code::rateLimited: return mapping(Status::tooManyRequests, ErrorCode::rateLimited);
    case Code::printerBusy:
    case Code::printerPaused:
    case Code::invalidJobID:
    // Busy or paused printers and job-ID or ownership problems answer like commandFailed:
    // service-unavailable with printerRejected.
    case Code::missingJobOwnership: return mapping(Status::serviceUnavailable, ErrorCode::printerRejected);
    case Code::printerSearching:
    case Code::printerOffline:
    case Code::printerUnavailable: return mapping(Status::serviceUnavailable, ErrorCode::offline);
    }
    // Reached only for a code value that matches no case above.
    return mapping(Status::internalServerError, ErrorCode::unknown);
}

} // namespace

// Recursive: a print application error with an underlying error reports that error instead,
// repeating through nested ones. The innermost one reports its diagnostic message, or what() when
// it has none.
std::optional<std::string> BridgeAPIErrorMapper::failureCause(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const PrintApplicationError& printError) {
        // The underlying error may be of any type, so the recursion can end in any of the catch
        // clauses below.
        if (printError.underlyingError()) return failureCause(printError.underlyingError());
        return printError.diagnosticMessage().value_or(printError.what());
    } catch (const AtomicFileError& fileError) {
        return LogLineText::namingFile(fileError.what(), fileError.path());
    } catch (const std::filesystem::filesystem_error& fileError) {
        // A filesystem_error can carry two paths; path1 is named first, then path2 is named on the
        // result.
        return LogLineText::namingFile(LogLineText::namingFile(fileError.what(), fileError.path1()), fileError.path2());
    } catch (const std::exception& other) {
        // filesystem_error derives from std::exception, so its clause must stay above this one to
        // keep its paths in the text.
        return std::string(other.what());
    } catch (...) {
        // A thrown value that is not a std::exception still yields a cause, so the result is never
        // empty for a set pointer.
        return std::string("unknown error");
    }
}

// Pairs with statusCode case for case. For example, validationMismatch gives invalidTicket here
// and unprocessable content there, and disabledPDFSubmitEndpoint gives endpointDisabled with gone.
ErrorCode BridgeAPIErrorMapper::errorCode(Case errorCase) {
    switch (errorCase) {
    case Case::commandFailed: return ErrorCode::printerRejected;
    case Case::invalidImageBundlePayload: return ErrorCode::invalidTicket;
    case Case::queueNotFound: return ErrorCode::offline;
    case Case::validationMismatch: return ErrorCode::invalidTicket;
    case Case::cupsValidateJobFailed: return ErrorCode::invalidTicket;
    case Case::noQueueFound: return ErrorCode::offline;
    case Case::invalidRequest: return ErrorCode::invalidRequest;
    case Case::requestTooLarge: return ErrorCode::requestTooLarge;
    case Case::unsupportedContentType: return ErrorCode::invalidTicket;
    case Case::disabledPDFSubmitEndpoint: return ErrorCode::endpointDisabled;
    case Case::missingImageBundleManifest: return ErrorCode::invalidTicket;
    case Case::unauthorized: return ErrorCode::unauthorized;
    case Case::missingPairingCode: return ErrorCode::pairingCodeRequired;
    case Case::invalidPairingCode: return ErrorCode::pairingCodeInvalid;
    case Case::missingQueueHeader: return ErrorCode::missingQueue;
    case Case::missingJobStatusQuery: return ErrorCode::missingJobQuery;
    case Case::emptyBody: return ErrorCode::emptyBody;
    case Case::rateLimited: return ErrorCode::rateLimited;
    case Case::missingValidationSnapshot: return ErrorCode::invalidTicket;
    }
    // Reached only for a case value outside the enumerators listed.
    return ErrorCode::unknown;
}

// Two cases that share a reason code can still differ in status: queueNotFound and noQueueFound
// are both "offline", but give not-found and service-unavailable.
int BridgeAPIErrorMapper::statusCode(Case errorCase) {
    switch (errorCase) {
    case Case::commandFailed:
    case Case::noQueueFound: return Status::serviceUnavailable;
    case Case::invalidImageBundlePayload:
    case Case::validationMismatch:
    case Case::cupsValidateJobFailed:
    case Case::missingImageBundleManifest:
    case Case::missingValidationSnapshot: return Status::unprocessableContent;
    case Case::queueNotFound: return Status::notFound;
    case Case::invalidRequest:
    case Case::missingQueueHeader:
    case Case::missingJobStatusQuery:
    case Case::emptyBody: return Status::badRequest;
    case Case::requestTooLarge: return Status::payloadTooLarge;
    case Case::unsupportedContentType: return Status::unsupportedMediaType;
    case Case::disabledPDFSubmitEndpoint: return Status::gone;
    case Case::unauthorized:
    case Case::missingPairingCode:
    case Case::invalidPairingCode: return Status::unauthorized;
    case Case::rateLimited: return Status::tooManyRequests;
    }
    // Reached only for a case value outside the enumerators listed.
    return Status::internalServerError;
}

// A null pointer and the time-out are tested before the rethrow; isRequestTimedOutError works on
// the pointer itself. Catch clauses are tried in order, so a type that derives from a later one
// must stay above it.
BridgeAPIErrorMapping BridgeAPIErrorMapper::map(const std::exception_ptr& error) {
    if (!error) return mapping(Status::internalServerError, ErrorCode::unknown);
    if (isRequestTimedOutError(error)) return mapping(Status::serviceUnavailable, ErrorCode::requestTimedOut);
    try {
        std::rethrow_exception(error);
    } catch (const PairingApplicationError& pairingError) {
        // Pairing errors take both status and reason code from pairingApplicationErrorReply rather
        // than from a switch here.
        const PairingApplicationErrorReply reply = pairingApplicationErrorReply(pairingError.code());
        return mapping(reply.status, reply.reasonCode);
    } catch (const PrintApplicationError& printError) {
        return mapping(printError.code());
    } catch (const BridgePrintTaskUploadCustodyStore::StoreError& storeError) {
        // The client's mistakes are not retryable failures of the bridge; only a unit that is not
        // (or no longer) held is missing.
        if (storeError.code() == BridgePrintTaskUploadCustodyStore::StoreError::Code::expired)
            return mapping(Status::notFound, ErrorCode::invalidRequest);
        // Every other store refusal is a bad request with invalidRequest.
        return mapping(Status::badRequest, ErrorCode::invalidRequest);
    } catch (const BridgePrintTaskControlledExtensionError&) {
        // Any controlled-extension error is the client's bad request, whatever its detail.
        return mapping(Status::badRequest, ErrorCode::invalidRequest);
    } catch (const BridgeError& bridgeError) {
        // Both halves come from the error's case, through the two switches above.
        return mapping(statusCode(bridgeError.errorCase()), errorCode(bridgeError.errorCase()));
    } catch (const AppHelperPrintSubmissionContract::ContractError&) {
        // A message that breaks the interop contract is the client's mistake on every route.
        return mapping(Status::badRequest, ErrorCode::invalidRequest);
    } catch (const BridgeAPIBrowserRequestError&) {
        // A browser-originated local-control request is refused with forbidden, reported under the
        // unauthorized reason code.
        return mapping(Status::forbidden, ErrorCode::unauthorized);
    } catch (...) {
        // Anything not matched above, standard exception or not, becomes internal-server-error
        // "unknown".
        return mapping(Status::internalServerError, ErrorCode::unknown);
    }
}

} // namespace zephrin

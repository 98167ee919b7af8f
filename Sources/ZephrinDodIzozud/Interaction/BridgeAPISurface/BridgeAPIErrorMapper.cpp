#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestResult.hpp"

namespace zephrin {

namespace {

namespace Status = BridgeAPIConstants::HTTPStatus;
using BridgeAPIConstants::ErrorCode;
using Case = BridgeError::Case;

BridgeAPIErrorMapping mapping(int statusCode, ErrorCode errorCode) {
    return {statusCode, errorCode, std::string(BridgeAPIConstants::publicMessage(errorCode))};
}

} // namespace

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
    return ErrorCode::unknown;
}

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
    return Status::internalServerError;
}

BridgeAPIErrorMapping BridgeAPIErrorMapper::map(const std::exception_ptr& error) {
    if (!error) return mapping(Status::internalServerError, ErrorCode::unknown);
    if (isRequestTimedOutError(error)) return mapping(Status::serviceUnavailable, ErrorCode::requestTimedOut);
    try {
        std::rethrow_exception(error);
    } catch (const PairingApplicationError& pairingError) {
        const PairingApplicationErrorReply reply = pairingApplicationErrorReply(pairingError.code());
        return mapping(reply.status, reply.reasonCode);
    // TODO(issue 17): PrintApplicationError by its code alone. TODO(issue 20): the upload custody
    // store's errors: a fault of the request 400, an expired or unknown upload 404, the store's own 500.
    } catch (const BridgeError& bridgeError) {
        return mapping(statusCode(bridgeError.errorCase()), errorCode(bridgeError.errorCase()));
    } catch (const AppHelperPrintSubmissionContract::ContractError&) {
        // A message that breaks the interop contract is the client's mistake on every route.
        return mapping(Status::badRequest, ErrorCode::invalidRequest);
    } catch (const BridgeAPIBrowserRequestError&) {
        return mapping(Status::forbidden, ErrorCode::unauthorized);
    } catch (...) {
        return mapping(Status::internalServerError, ErrorCode::unknown);
    }
}

} // namespace zephrin

/*
 * Maps each pairing failure to an HTTP status and an API reason code, and takes the reply text
 * from BridgeAPIConstants::publicMessage. An exception built from a code carries that same text as
 * its what().
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"

#include <string>

namespace zephrin {

namespace {
namespace Status = BridgeAPIConstants::HTTPStatus;
using BridgeAPIConstants::ErrorCode;

PairingApplicationErrorReply reply(int status, ErrorCode reasonCode) {
    return {status, reasonCode, BridgeAPIConstants::publicMessage(reasonCode)};
}
} // namespace

PairingApplicationErrorReply pairingApplicationErrorReply(PairingApplicationError::Code code) {
    using Code = PairingApplicationError::Code;
    // invalidRequest is shared by two codes that differ only by status: a missing identifier is a
    // bad request and an unknown one is not found. An invalid token answers with the generic
    // unauthorized reason.
    switch (code) {
    case Code::missingPairingCode: return reply(Status::unauthorized, ErrorCode::pairingCodeRequired);
    case Code::invalidPairingCode: return reply(Status::unauthorized, ErrorCode::pairingCodeInvalid);
    case Code::pairingSessionExpired: return reply(Status::unauthorized, ErrorCode::pairingSessionExpired);
    case Code::pairingAttemptsExceeded: return reply(Status::tooManyRequests, ErrorCode::pairingAttemptsExceeded);
    case Code::pairingUnavailable: return reply(Status::unauthorized, ErrorCode::pairingUnavailable);
    case Code::invalidPairingToken: return reply(Status::unauthorized, ErrorCode::unauthorized);
    case Code::pairingStoreUnavailable: return reply(Status::serviceUnavailable, ErrorCode::pairingStoreUnavailable);
    case Code::missingPairedDeviceID: return reply(Status::badRequest, ErrorCode::invalidRequest);
    case Code::pairedDeviceNotFound: return reply(Status::notFound, ErrorCode::invalidRequest);
    }
    // Reached only by a value outside the listed enumerators, which then answers as an unavailable
    // store.
    return reply(Status::serviceUnavailable, ErrorCode::pairingStoreUnavailable);
}

PairingApplicationError::PairingApplicationError(Code code)
    : std::runtime_error(std::string(pairingApplicationErrorReply(code).message)), code_(code) {}

} // namespace zephrin

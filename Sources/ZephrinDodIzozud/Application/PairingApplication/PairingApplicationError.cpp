#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"

#include <string>

namespace zephrin {

namespace {
namespace Status = BridgeAPIConstants::HTTPStatus;
using BridgeAPIConstants::ErrorCode;
constexpr std::string_view unrecognisedRequest = "Lumeko助手收到了无法识别的请求。";
} // namespace

PairingApplicationErrorReply pairingApplicationErrorReply(PairingApplicationError::Code code) {
    using Code = PairingApplicationError::Code;
    switch (code) {
    case Code::missingPairingCode:
        return {Status::unauthorized, ErrorCode::pairingCodeRequired, "请输入 Mac 助手显示的配对码后再试。"};
    case Code::invalidPairingCode:
        return {Status::unauthorized, ErrorCode::pairingCodeInvalid, "配对码无效或已失效，请在 Mac 助手中重新确认。"};
    case Code::pairingSessionExpired:
        return {Status::unauthorized, ErrorCode::pairingSessionExpired, "配对码已过期，请在 Mac 助手中重新确认。"};
    case Code::pairingAttemptsExceeded:
        return {Status::tooManyRequests, ErrorCode::pairingAttemptsExceeded, "配对尝试次数过多，请稍后再试。"};
    case Code::pairingUnavailable:
        return {Status::unauthorized, ErrorCode::pairingUnavailable, "Mac 助手当前未开放新设备配对。"};
    case Code::invalidPairingToken:
        return {Status::unauthorized, ErrorCode::unauthorized, "Lumeko助手没有通过本次请求校验，请重新配对后再试。"};
    case Code::pairingStoreUnavailable:
        return {Status::serviceUnavailable, ErrorCode::pairingStoreUnavailable, "Mac 助手暂时无法保存配对信息，请稍后再试。"};
    case Code::missingPairedDeviceID:
        return {Status::badRequest, ErrorCode::invalidRequest, unrecognisedRequest};
    case Code::pairedDeviceNotFound:
        return {Status::notFound, ErrorCode::invalidRequest, unrecognisedRequest};
    }
    return {Status::serviceUnavailable, ErrorCode::pairingStoreUnavailable, "Mac 助手暂时无法保存配对信息，请稍后再试。"};
}

PairingApplicationError::PairingApplicationError(Code code)
    : std::runtime_error(std::string(pairingApplicationErrorReply(code).message)), code_(code) {}

} // namespace zephrin

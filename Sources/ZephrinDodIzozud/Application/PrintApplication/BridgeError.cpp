/*
 * Builds the what() text of each BridgeError from its case and carried text, and gives each case
 * its name as written in code. The constructor passes the built description to std::runtime_error
 * and keeps the case and the raw text apart, so text() still returns the unformatted text.
 * caseName does not depend on the description and returns only string literals.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

namespace zephrin {

namespace {

// The description of a case with its carried text: the text itself, the text inside a fixed sentence,
// or the fixed text of a case without one.
std::string bridgeErrorDescription(BridgeError::Case errorCase, const std::string& text) {
    using Case = BridgeError::Case;
    // Three cases return the carried text unchanged. queueNotFound and cupsValidateJobFailed place
    // it inside a fixed sentence. Every other case ignores the text and returns fixed wording.
    switch (errorCase) {
    case Case::commandFailed:
    case Case::invalidImageBundlePayload:
    case Case::validationMismatch: return text;
    // A queue named "Office" yields the fixed sentence with "Office" placed between its two
    // halves.
    case Case::queueNotFound: return "Mac 上未找到打印队列 " + text + "。";
    case Case::cupsValidateJobFailed: return "Lumeko助手验证打印参数失败：" + text;
    case Case::noQueueFound: return "当前没有找到可桥接的 CUPS 打印队列，请先在 Mac 上确认目标打印机能正常打印。";
    case Case::invalidRequest: return "Lumeko助手收到了无法识别的请求。";
    case Case::requestTooLarge: return "当前打印文件过大，已被Lumeko助手拒绝。";
    case Case::unsupportedContentType: return "Lumeko助手只接受Lumeko生成的图片提交包。";
    case Case::disabledPDFSubmitEndpoint: return "Lumeko助手已停用旧 PDF 提交入口，请使用Lumeko App 重新提交图片打印包。";
    case Case::missingImageBundleManifest: return "当前缺少Lumeko图片提交清单。";
    case Case::unauthorized: return "Lumeko助手没有通过本次请求校验，请重新扫描打印机后再试。";
    case Case::missingPairingCode: return "请输入 Mac 助手显示的配对码后再试。";
    case Case::invalidPairingCode: return "配对码无效或已失效，请在 Mac 助手中重新确认。";
    case Case::missingQueueHeader: return "当前缺少目标打印队列信息。";
    case Case::missingJobStatusQuery: return "当前缺少任务状态查询所需的队列或任务号。";
    case Case::emptyBody: return "当前没有收到可打印内容。";
    case Case::rateLimited: return "Lumeko助手收到过多未通过校验的请求，请稍后再试。";
    case Case::missingValidationSnapshot: return "本次打印缺少参数验证快照，请重新点击打印。";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; that
    // value is described by its carried text alone.
    return text;
}

} // namespace

// The base is initialized before the members, so bridgeErrorDescription reads text before the
// text_ initializer moves it away.
BridgeError::BridgeError(Case errorCase, std::string text)
    : std::runtime_error(bridgeErrorDescription(errorCase, text)), case_(errorCase), text_(std::move(text)) {}

// Every branch returns a string literal, so the returned view stays valid for the whole program.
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
    // The fallback for a value outside the enumerators.
    return "unknown";
}


} // namespace zephrin

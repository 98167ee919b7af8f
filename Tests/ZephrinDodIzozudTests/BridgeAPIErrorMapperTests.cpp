/*
 * Checks how API failures turn into client replies and log causes. BridgeAPIErrorMapper::map turns
 * a stored exception_ptr of any kind into an HTTP status, a wire reason code and a fixed message.
 * That covers pairing, print-application, bridge, interop contract, system and JSON errors, other
 * exceptions, and a thrown non-exception. failureCause pulls a log-ready description out of the
 * same kinds of value and strips leading service directories from file paths. Both tests are
 * tables run in one loop under SCOPED_TRACE, so a failing row names itself. Adding an error kind
 * means adding a row with its full expected reply.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestResult.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zephrin {
namespace {

using Case = BridgeError::Case;
using Pairing = PairingApplicationError::Code;

// Every kind of failure the API answers, with the reply a client sees. The message is the reason
// code's own, whatever text the error carried.
TEST(BridgeAPIErrorMapperTest, EveryErrorBecomesOneStatusReasonCodeAndMessage) {
    // reasonCode and message are views into string literals or the constexpr constants below, so
    // they stay valid for the whole loop.
    struct Row {
        std::string name;
        std::exception_ptr error;
        int status;
        std::string_view reasonCode;
        std::string_view message;
    };
    // Bridge rows pass texts such as "x" or "Office" on purpose: the expected message is the same
    // as for rows built without text, so the carried text never changes the reply.
    const auto bridge = [](Case errorCase, std::string text = {}) { return std::make_exception_ptr(BridgeError(errorCase, std::move(text))); };
    const auto pairing = [](Pairing code) { return std::make_exception_ptr(PairingApplicationError(code)); };
    // The print application's own texts never reach the reply.
    const auto print = [](PrintApplicationErrorCode code) {
        return std::make_exception_ptr(PrintApplicationError(code, "自己的说明", "queue=Office"));
    };
    using PrintCode = PrintApplicationErrorCode;
    // Several codes share one reason code and message but keep their own status. For example,
    // unsupportedContentType gives 415 and validationMismatch gives 422, yet both answer
    // "invalid-ticket" with the same text.
    constexpr std::string_view unauthorized = "Lumeko助手没有通过本次请求校验，请重新配对后再试。";
    constexpr std::string_view invalidTicket = "本次打印参数没有通过校验，请重新提交。";
    constexpr std::string_view invalidRequest = "Lumeko助手收到了无法识别的请求。";
    constexpr std::string_view offline = "未找到目标打印队列，请重新检查 Mac 打印机。";
    constexpr std::string_view rejected = "打印机暂时拒绝了任务，请检查 Mac 打印队列后再试。";
    constexpr std::string_view unknown = "Lumeko助手处理请求失败，请稍后重试。";
    // Some rows show mappings that are not one-to-one. invalidPairingToken answers the generic
    // "unauthorized" rather than a pairing reason. pairedDeviceNotFound is 404 but still
    // "invalid-request". The commandFailed row is built through serviceStopped(). A browser-borne
    // request is 403 with the same text as a 401 "unauthorized". A JSON decoding error, a
    // connection_reset system_error, a runtime_error and a thrown int 42 all fall to 500
    // "unknown".
    const std::vector<Row> rows{
        {"pairing missingPairingCode", pairing(Pairing::missingPairingCode), 401, "pairing-code-required", "请输入 Mac 助手显示的配对码后再试。"},
        {"pairing invalidPairingCode", pairing(Pairing::invalidPairingCode), 401, "pairing-code-invalid",
         "配对码无效或已失效，请在 Mac 助手中重新确认。"},
        {"pairing pairingSessionExpired", pairing(Pairing::pairingSessionExpired), 401, "pairing-session-expired",
         "配对码已过期，请在 Mac 助手中重新确认。"},
        {"pairing pairingAttemptsExceeded", pairing(Pairing::pairingAttemptsExceeded), 429, "pairing-attempts-exceeded",
         "配对尝试次数过多，请稍后再试。"},
        {"pairing pairingUnavailable", pairing(Pairing::pairingUnavailable), 401, "pairing-unavailable", "Mac 助手当前未开放新设备配对。"},
        {"pairing invalidPairingToken", pairing(Pairing::invalidPairingToken), 401, "unauthorized", unauthorized},
        {"pairing pairingStoreUnavailable", pairing(Pairing::pairingStoreUnavailable), 503, "pairing-store-unavailable",
         "Mac 助手暂时无法保存配对信息，请稍后再试。"},
        {"pairing missingPairedDeviceID", pairing(Pairing::missingPairedDeviceID), 400, "invalid-request", invalidRequest},
        {"pairing pairedDeviceNotFound", pairing(Pairing::pairedDeviceNotFound), 404, "invalid-request", invalidRequest},
        {"print noQueueFound", print(PrintCode::noQueueFound), 503, "offline", offline},
        {"print commandFailed", std::make_exception_ptr(PrintApplicationError::serviceStopped()), 503, "printer-rejected", rejected},
        {"print invalidRequest", print(PrintCode::invalidRequest), 400, "invalid-request", invalidRequest},
        {"print requestTooLarge", print(PrintCode::requestTooLarge), 413, "request-too-large", "当前打印内容过大，Lumeko助手已拒绝本次请求。"},
        {"print unsupportedContentType", print(PrintCode::unsupportedContentType), 415, "invalid-ticket", invalidTicket},
        {"print invalidImageBundlePayload", print(PrintCode::invalidImageBundlePayload), 422, "invalid-ticket", invalidTicket},
        {"print missingImageBundleManifest", print(PrintCode::missingImageBundleManifest), 422, "invalid-ticket", invalidTicket},
        {"print missingQueueHeader", print(PrintCode::missingQueueHeader), 400, "missing-queue", "当前缺少目标打印队列信息。"},
        {"print missingJobStatusQuery", print(PrintCode::missingJobStatusQuery), 400, "missing-job-query",
         "当前缺少任务状态查询所需的队列或任务号。"},
        {"print queueNotFound", std::make_exception_ptr(PrintApplicationError::queueNotFound("Office")), 404, "offline", offline},
        {"print emptyBody", print(PrintCode::emptyBody), 400, "empty-body", "当前没有收到可打印内容。"},
        {"print rateLimited", print(PrintCode::rateLimited), 429, "rate-limited", "Lumeko助手收到过多未通过校验的请求，请稍后再试。"},
        {"print missingValidationSnapshot", print(PrintCode::missingValidationSnapshot), 422, "invalid-ticket", invalidTicket},
        {"print validationMismatch", print(PrintCode::validationMismatch), 422, "invalid-ticket", invalidTicket},
        {"print cupsValidateJobFailed", print(PrintCode::cupsValidateJobFailed), 422, "invalid-ticket", invalidTicket},
        {"print printerBusy", print(PrintCode::printerBusy), 503, "printer-rejected", rejected},
        {"print printerPaused", print(PrintCode::printerPaused), 503, "printer-rejected", rejected},
        {"print printerSearching", print(PrintCode::printerSearching), 503, "offline", offline},
        {"print printerOffline", print(PrintCode::printerOffline), 503, "offline", offline},
        {"print printerUnavailable", print(PrintCode::printerUnavailable), 503, "offline", offline},
        {"print invalidJobID", print(PrintCode::invalidJobID), 503, "printer-rejected", rejected},
        {"print missingJobOwnership", print(PrintCode::missingJobOwnership), 503, "printer-rejected", rejected},
        {"request timed out", makeRequestTimedOutError(), 503, "request-timed-out", "Lumeko助手处理请求超时，请重新检查打印机后再试。"},
        {"another system error", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset))), 500,
         "unknown", unknown},
        {"bridge commandFailed", bridge(Case::commandFailed, "Lumeko助手服务已停止。"), 503, "printer-rejected", rejected},
        {"bridge invalidImageBundlePayload", bridge(Case::invalidImageBundlePayload, "清单无效"), 422, "invalid-ticket", invalidTicket},
        {"bridge queueNotFound", bridge(Case::queueNotFound, "Office"), 404, "offline", offline},
        {"bridge validationMismatch", bridge(Case::validationMismatch, "x"), 422, "invalid-ticket", invalidTicket},
        {"bridge cupsValidateJobFailed", bridge(Case::cupsValidateJobFailed, "x"), 422, "invalid-ticket", invalidTicket},
        {"bridge noQueueFound", bridge(Case::noQueueFound), 503, "offline", offline},
        {"bridge invalidRequest", bridge(Case::invalidRequest), 400, "invalid-request", invalidRequest},
        {"bridge requestTooLarge", bridge(Case::requestTooLarge), 413, "request-too-large", "当前打印内容过大，Lumeko助手已拒绝本次请求。"},
        {"bridge unsupportedContentType", bridge(Case::unsupportedContentType), 415, "invalid-ticket", invalidTicket},
        {"bridge disabledPDFSubmitEndpoint", bridge(Case::disabledPDFSubmitEndpoint), 410, "endpoint-disabled",
         "Lumeko助手已停用旧 PDF 提交入口，请使用Lumeko App 重新提交图片打印包。"},
        {"bridge missingImageBundleManifest", bridge(Case::missingImageBundleManifest), 422, "invalid-ticket", invalidTicket},
        {"bridge unauthorized", bridge(Case::unauthorized), 401, "unauthorized", unauthorized},
        {"bridge missingPairingCode", bridge(Case::missingPairingCode), 401, "pairing-code-required", "请输入 Mac 助手显示的配对码后再试。"},
        {"bridge invalidPairingCode", bridge(Case::invalidPairingCode), 401, "pairing-code-invalid", "配对码无效或已失效，请在 Mac 助手中重新确认。"},
        {"bridge missingQueueHeader", bridge(Case::missingQueueHeader), 400, "missing-queue", "当前缺少目标打印队列信息。"},
        {"bridge missingJobStatusQuery", bridge(Case::missingJobStatusQuery), 400, "missing-job-query", "当前缺少任务状态查询所需的队列或任务号。"},
        {"bridge emptyBody", bridge(Case::emptyBody), 400, "empty-body", "当前没有收到可打印内容。"},
        {"bridge rateLimited", bridge(Case::rateLimited), 429, "rate-limited", "Lumeko助手收到过多未通过校验的请求，请稍后再试。"},
        {"bridge missingValidationSnapshot", bridge(Case::missingValidationSnapshot), 422, "invalid-ticket", invalidTicket},
        {"interop contract error", std::make_exception_ptr(AppHelperPrintSubmissionContract::ContractError::invalidIdentifier("operation_id")),
         400, "invalid-request", invalidRequest},
        {"browser-borne local control", std::make_exception_ptr(BridgeAPIBrowserRequestError()), 403, "unauthorized", unauthorized},
        {"JSON decoding error", std::make_exception_ptr(JSONDecodingError("\"x\": missing")), 500, "unknown", unknown},
        {"any other exception", std::make_exception_ptr(std::runtime_error("disk full")), 500, "unknown", unknown},
        {"not an exception at all", std::make_exception_ptr(42), 500, "unknown", unknown},
    };
    // Each row is checked on all three outputs, so a row that gets the right status but the wrong
    // text still fails.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // map takes an exception_ptr rather than an exception reference, which is why a thrown int
        // can be a row at all.
        const BridgeAPIErrorMapping mapping = BridgeAPIErrorMapper::map(row.error);
        EXPECT_EQ(mapping.statusCode, row.status);
        // rawValue gives the wire string of the ErrorCode enum, which is what a client sees as
        // reason_code.
        EXPECT_EQ(BridgeAPIConstants::rawValue(mapping.errorCode), row.reasonCode);
        EXPECT_EQ(mapping.message, row.message);
    }
}

// A full disk must say so on the request's log line, without the service's paths.
TEST(BridgeAPIErrorMapperTest, AFailureOfTheBridgeNamesItsCauseWithoutItsPaths) {
    // The path includes a space and a job directory. The expected causes keep only
    // "job-S-1/durable-print-job.json", so everything above the job directory is dropped.
    const std::string file = "/srv/zephrin data/jobs/job-S-1/durable-print-job.json";
    // An AtomicFileError carries the operation code, the path and an errno. The expected text
    // "cannot write …: No space left on device" combines all three, with ENOSPC's standard
    // message.
    const auto fileError = std::make_exception_ptr(AtomicFileError(AtomicFileError::Code::write, file, ENOSPC));
    // One generic ENOSPC error_code backs both the filesystem_error and system_error rows, so the
    // same standard message appears in each expected cause.
    const std::error_code full(ENOSPC, std::generic_category());
    // The filesystem row's expectation is built with filesystem_error::what() on already-trimmed
    // paths, so the test does not depend on the library's own what() format. The second path
    // "/srv/b" is expected as "srv/b". A PrintApplicationError wrapping the file error reports the
    // inner file cause, not its own "x" texts. Without an inner error it reports its diagnostic
    // text, which map never shows to clients. A null exception_ptr gives nullopt.
    const struct {
        std::string name;
        std::exception_ptr error;
        std::optional<std::string> cause;
    } rows[] = {
        {"atomic write", fileError, "cannot write job-S-1/durable-print-job.json: No space left on device"},
        {"file system", std::make_exception_ptr(std::filesystem::filesystem_error("cannot copy", file, "/srv/b", full)),
         std::filesystem::filesystem_error("cannot copy", "job-S-1/durable-print-job.json", "srv/b", full).what()},
        {"under a print application error",
         std::make_exception_ptr(PrintApplicationError(PrintApplicationErrorCode::commandFailed, "x", "x", fileError)),
         "cannot write job-S-1/durable-print-job.json: No space left on device"},
        {"print application error alone",
         std::make_exception_ptr(PrintApplicationError(PrintApplicationErrorCode::commandFailed, "public", "diagnostic")), "diagnostic"},
        {"system error", std::make_exception_ptr(std::system_error(full, "spool")), std::system_error(full, "spool").what()},
        {"none", nullptr, std::nullopt},
    };
    // Rows are compared as std::optional, so a cause returned where nullopt is expected fails too.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<std::string> cause = BridgeAPIErrorMapper::failureCause(row.error);
        EXPECT_EQ(cause, row.cause);
        if (cause) {
            // Whatever the row, no "/srv/" fragment may survive. This is checked only when a cause
            // exists, because nullopt has no text.
            EXPECT_EQ(cause->find("/srv/"), std::string::npos);
        }
    }
}

} // namespace
} // namespace zephrin

/*
 * Drives BridgeAPIRequestRouter end to end against RecordingDependencies. Per route, it checks the
 * status, reason code and content type, which stubs ran and in what order, and the single audit,
 * log, metrics and diagnostics record each request leaves. Table tests reset the recordings for
 * each row with clear(), but the diagnostics store is never cleared, so they read its last event
 * or compare against a count taken before the row. Tests that replace a stub build their own
 * router from the changed dependencies and send requests through it. The last suite uses
 * BridgeAPIRequestRecorder alone to pin how a status maps to a log level and an audit outcome.
 */
#include "BridgeAPIRouterTestSupport.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRecorder.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace zephrin {
namespace {

using namespace bridge_api_test;
using namespace std::chrono_literals;
using Name = BridgeAPIAuditEventName;
using Outcome = BridgeAPIAuditOutcome;

std::string reasonCodeOf(const HTTPResponse& response) {
    // Parsing with exceptions off yields a discarded value instead of throwing on a body that is
    // not JSON.
    const auto body = nlohmann::json::parse(response.body, nullptr, false);
    // A body that is not an object or has no reason_code answers the empty string, which rows
    // without a reason code compare against.
    return body.is_object() && body.contains("reason_code") ? body["reason_code"].get<std::string>() : "";
}

class BridgeAPIRouterTest : public ::testing::Test {
protected:
    HTTPResponse process(const HTTPRequest& request) { return router.process(request); }

    RecordingDependencies recording;
    // Declared after recording, so the router is built from dependencies that the recording
    // constructor has already filled in.
    BridgeAPIRequestRouter router{recording.dependencies};
};

TEST_F(BridgeAPIRouterTest, HealthWithoutHeadersGetsAGeneratedRequestIdentifierThatEveryRecordCarries) {
    const HTTPResponse response = process(makeRequest("GET", "/health"));
    EXPECT_EQ(response.statusCode, 200);
    const std::string requestID = response.headers.at("x-zephrin-request-id");
    EXPECT_TRUE(requestID.starts_with("bridge-")) << requestID;
    // Seven characters of prefix plus 36 more make the 43 of a generated identifier.
    EXPECT_EQ(requestID.size(), 43u);
    // The runtime started one hour before the unmoved clock, so uptime is 3600 seconds.
    EXPECT_EQ(nlohmann::json::parse(response.body)["uptime_seconds"], 3600);

    // The diagnostics store is reached through the router's dependencies, since it is not one of
    // the recorded sinks.
    const auto events = router.dependencies().support.diagnostics.store().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].requestID, requestID);
    EXPECT_EQ(events[0].routeName, "health");
    ASSERT_EQ(recording.logs().size(), 1u);
    EXPECT_EQ(recording.logs()[0].requestID, requestID);
    EXPECT_EQ(recording.logs()[0].level, BridgeAPILogLevel::info);
    ASSERT_EQ(recording.metrics().size(), 1u);
    EXPECT_EQ(recording.metrics()[0].responseBodyBytes, static_cast<std::int64_t>(response.body.size()));
    ASSERT_EQ(recording.audits().size(), 1u);
    // Health carries no submission identifier and no reason code, and the client address is the
    // makeRequest default.
    EXPECT_EQ(recording.audits()[0], (BridgeAPIAuditEvent{Name::healthChecked, Outcome::accepted, requestID, std::nullopt, "health", "GET",
                                                          "/health", "127.0.0.1", 200, std::nullopt}));
}

TEST_F(BridgeAPIRouterTest, AnAcceptedRequestIdentifierComesBackOnSuccessAndOnFailure) {
    // One route that succeeds without a token and one that fails for lack of it, so the echo is
    // checked on both outcomes.
    for (const std::string target : {"/health", "/jobs/status?queue=Office&jobID=1"}) {
        SCOPED_TRACE(target);
        const HTTPResponse response =
            process(makeRequest("GET", target, {{"X-Zephrin-Request-ID", "  abc-123\n"}, {"x-zephrin-submission-id", "sub 1"}}));
        EXPECT_EQ(response.headers.at("x-zephrin-request-id"), "abc-123");
        const auto audit = recording.audits().back();
        EXPECT_EQ(audit.requestID, "abc-123");
        EXPECT_EQ(audit.submissionID, std::nullopt) << "a submission value with a space is not accepted";
    }
}

// The gate in the order clients see it: parsing, then the route's requirement, then any work.
TEST_F(BridgeAPIRouterTest, TheGateRefusesBeforeAnyWorkAndEveryRefusalIsAudited) {
    const std::map<std::string, std::string> token{{"x-zephrin-bridge-token", std::string(goodToken)}};
    const std::map<std::string, std::string> wrongToken{{"x-zephrin-bridge-token", "nope"}};
    struct Row {
        std::string name;
        HTTPRequest request;
        int status;
        std::string reasonCode;
        std::vector<std::string> calls;
        Name audit;
        Outcome outcome;
        std::string routeName;
    };
    // A job route missing jobID fails parsing before auth runs and is audited as unparsed. An
    // unknown queue is checked only after auth succeeds. A token route works from a non-loopback
    // address, while local control needs a loopback client address and refuses an Origin or a
    // foreign Host with 403. The pairing route needs neither.
    const std::vector<Row> rows{
        {"job route without its identifiers", makeRequest("GET", "/jobs/status?queue=Office"), 400, "missing-job-query", {},
         Name::requestRejected, Outcome::rejected, "unparsed"},
        {"no token", makeRequest("GET", "/jobs/status?queue=Office&jobID=1"), 401, "unauthorized", {"auth"}, Name::authRejected,
         Outcome::rejected, "jobStatus"},
        {"a wrong token", makeRequest("GET", "/jobs/status?queue=Office&jobID=1", wrongToken), 401, "unauthorized", {"auth"},
         Name::authRejected, Outcome::rejected, "jobStatus"},
        {"a good token", makeRequest("GET", "/jobs/status?queue=Office&jobID=1", token), 200, "",
         {"auth", "jobs.status(Office,1)", "jobs.tracked"}, Name::jobStatusRead, Outcome::accepted, "jobStatus"},
        {"a queue the service does not know", makeRequest("POST", "/jobs/cancel?queue=Lab&jobID=1", token), 404, "offline", {"auth"},
         Name::requestRejected, Outcome::rejected, "jobCancel"},
        {"a token route from another computer", makeRequest("GET", "/diagnostics", token, "192.168.1.20"), 200, "", {"auth"},
         Name::diagnosticsExported, Outcome::accepted, "diagnostics"},
        {"local control from another computer", makeRequest("POST", "/local-control/pairing/enable", {}, "192.168.1.20"), 401,
         "unauthorized", {}, Name::authRejected, Outcome::rejected, "localPairingEnable"},
        {"local control without a client address", makeRequest("POST", "/local-control/pairing/enable", {}, std::nullopt), 401,
         "unauthorized", {}, Name::authRejected, Outcome::rejected, "localPairingEnable"},
        {"local control from loopback", makeRequest("POST", "/local-control/pairing/enable", {{"Host", "127.0.0.1:8080"}}), 200, "",
         {"pairingManagement.setNewPairingAllowed(true)"}, Name::pairingManagementChanged, Outcome::accepted, "localPairingEnable"},
        {"local control with an Origin", makeRequest("POST", "/local-control/pairing/disable", {{"Origin", "http://127.0.0.1:8080"}}), 403,
         "unauthorized", {}, Name::authRejected, Outcome::rejected, "localPairingDisable"},
        {"local control with a foreign Host", makeRequest("GET", "/local-control/printers", {{"Host", "rebind.example:8080"}}), 403,
         "unauthorized", {}, Name::authRejected, Outcome::rejected, "localPrinterStatus"},
        {"the pairing route", makeRequest("POST", "/pairing/token", {}, "192.168.1.20"), 200, "", {"pairing.issueToken"},
         Name::pairingTokenIssued, Outcome::accepted, "pairingToken"},
        {"no route, from another computer", makeRequest("GET", "/nothing", {}, "192.168.1.20"), 404, "", {}, Name::routeNotFound,
         Outcome::rejected, "notFound"},
        {"the disabled submission route", makeRequest("POST", "/submit", {}, "192.168.1.20"), 410, "endpoint-disabled", {},
         Name::disabledPDFSubmitRejected, Outcome::rejected, "disabledPDFSubmit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Recordings reset for each row, but the diagnostics store does not, so only its last
        // event is checked below.
        recording.clear();
        const HTTPResponse response = process(row.request);
        EXPECT_EQ(response.statusCode, row.status);
        EXPECT_EQ(reasonCodeOf(response), row.reasonCode);
        EXPECT_EQ(recording.calls(), row.calls);
        ASSERT_EQ(recording.audits().size(), 1u);
        const BridgeAPIAuditEvent audit = recording.audits()[0];
        EXPECT_EQ(audit.name, row.audit);
        EXPECT_EQ(audit.outcome, row.outcome);
        EXPECT_EQ(audit.routeName, row.routeName);
        EXPECT_EQ(audit.statusCode, row.status);
        // An absent reason code counts as the empty string, to match rows that expect none.
        EXPECT_EQ(audit.reasonCode.value_or(""), row.reasonCode);
        // The audit keeps the client address as sent, including when there is none.
        EXPECT_EQ(audit.clientAddress, row.request.clientAddress);
        EXPECT_EQ(router.dependencies().support.diagnostics.store().events().back().routeName, row.routeName);
    }
}

TEST_F(BridgeAPIRouterTest, ACallbackOfAStoppedServiceAnswersPrinterRejected) {
    recording.dependencies.localPrinters.refresh = []() -> std::vector<BridgeLocalPrinterStatusItem> {
        throw BridgeError(BridgeError::Case::commandFailed, "Lumeko助手服务已停止。");
    };
    // A fresh router built from the dependencies that now hold the throwing stub; the fixture's
    // router is not used.
    const BridgeAPIRequestRouter stopped(recording.dependencies);
    const HTTPResponse response = stopped.process(makeRequest("POST", "/local-control/printers/refresh"));
    // A commandFailed BridgeError becomes 503 printer-rejected with a fixed message, audited as
    // failed and logged at error level.
    EXPECT_EQ(response.statusCode, 503);
    EXPECT_EQ(response.body, R"({"message":"打印机暂时拒绝了任务，请检查 Mac 打印队列后再试。","reason_code":"printer-rejected"})");
    EXPECT_EQ(recording.audits().back().outcome, Outcome::failed);
    EXPECT_EQ(recording.logs().back().level, BridgeAPILogLevel::error);
}

// A full disk answers 500 "unknown" as before, and its line says what happened.
TEST_F(BridgeAPIRouterTest, AFailureOfTheBridgeLogsItsCauseOnItsLine) {
    recording.dependencies.localPrinters.refresh = []() -> std::vector<BridgeLocalPrinterStatusItem> {
        // The file error carries the write code, a path and ENOSPC.
        throw AtomicFileError(AtomicFileError::Code::write, "/srv/state/printer-usage.json", ENOSPC);
    };
    const BridgeAPIRequestRouter failing(recording.dependencies);
    const HTTPResponse response = failing.process(makeRequest("POST", "/local-control/printers/refresh"));
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(reasonCodeOf(response), "unknown");
    // The cause stays out of the response body, which carries only the generic unknown answer.
    EXPECT_EQ(response.body.find("space"), std::string::npos);
    // The log line keeps only the last two parts of the path and adds the system's text for
    // ENOSPC.
    EXPECT_EQ(recording.logs().back().message, "cannot write state/printer-usage.json: No space left on device");
}

TEST_F(BridgeAPIRouterTest, EachRouteAnswersFromItsCallbacks) {
    const std::map<std::string, std::string> token{{"x-zephrin-bridge-token", std::string(goodToken)}};
    struct Row {
        std::string name;
        HTTPRequest request;
        int status;
        std::string contentType;
        std::vector<std::string> calls;
    };
    const std::string json = "application/json; charset=utf-8";
    // The capability query is percent-decoded and trimmed, so the space and newline around Office
    // still reach the stub as Office. A blank or missing queue answers 400 without calling the
    // stub, and an unknown queue on the token route fails after auth. Only not found answers in
    // plain text.
    const std::vector<Row> rows{
        {"printers", makeRequest("GET", "/local-control/printers"), 200, json, {"localPrinters.snapshot"}},
        {"printer refresh", makeRequest("POST", "/local-control/printers/refresh"), 200, json, {"localPrinters.refresh"}},
        {"capability refresh", makeRequest("POST", "/local-control/printers/capability/refresh?queue=%20Office%0A"), 200, json,
         {"localPrinters.refreshCapability(Office)"}},
        {"capability refresh of a blank queue", makeRequest("POST", "/local-control/printers/capability/refresh?queue=%20%20"), 400, json, {}},
        {"capability refresh without a queue", makeRequest("POST", "/local-control/printers/capability/refresh"), 400, json, {}},
        {"quality capability", makeRequest("GET", "/quality-capability?queue=Office", token), 200, json, {"auth", "qualityCapability.payload(Office)"}},
        {"quality capability of an unknown queue", makeRequest("GET", "/quality-capability?queue=Lab", token), 404, json, {"auth"}},
        {"cancel", makeRequest("POST", "/jobs/cancel?queue=Office&jobID=9", token), 200, json, {"auth", "jobs.cancel(9)"}},
        {"raster", makeRequest("POST", "/render/pwg-raster", token), 200, "image/pwg-raster", {"auth", "raster.renderPWGRaster"}},
        {"resolve ticket", makeRequest("POST", "/resolve-ticket", token), 200, json, {"auth", "tickets.validate"}},
        {"submit images", makeRequest("POST", "/submit/images", token), 200, json, {"auth", "submissions.submitImageBundle"}},
        {"not found", makeRequest("GET", "/nothing"), 404, "text/plain; charset=utf-8", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recording.clear();
        const HTTPResponse response = process(row.request);
        EXPECT_EQ(response.statusCode, row.status);
        EXPECT_EQ(response.contentType, row.contentType);
        EXPECT_EQ(recording.calls(), row.calls);
    }

    const HTTPResponse printers = process(makeRequest("POST", "/local-control/printers/capability/refresh?queue=Office"));
    // The capability refresh answers the whole printer list with snake_case keys, and the
    // printer's empty optional field is left out.
    EXPECT_EQ(printers.body,
              R"({"message":"ok","printers":[{"queue_name":"Office","display_name":"办公室","model_name":"EPSON","status":"idle","profile":"generic","printer_type":"喷墨","connection_method":"USB"}]})");
    // A single encoded space trims to blank and gives missing-queue.
    EXPECT_EQ(reasonCodeOf(process(makeRequest("POST", "/local-control/printers/capability/refresh?queue=%20"))), "missing-queue");

    const HTTPResponse raster = process(makeRequest("POST", "/render/pwg-raster", token));
    // The raster bytes go into fileBody, leaving body empty.
    EXPECT_EQ(raster.fileBody, "RaS2");
    EXPECT_TRUE(raster.body.empty());
    EXPECT_EQ(raster.headers.at("X-Zephrin-PWG-Width"), "10");
    EXPECT_EQ(raster.headers.at("Content-Type"), "text/plain") << "the renderer's headers pass unchanged";
    EXPECT_EQ(raster.contentType, "image/pwg-raster");

    const HTTPResponse notFound = process(makeRequest("GET", "/nothing"));
    EXPECT_EQ(notFound.body, "Not Found");
    // The not-found audit carries no reason code.
    EXPECT_EQ(recording.audits().back().reasonCode, std::nullopt);
}

TEST_F(BridgeAPIRouterTest, AJobWithoutATrackedRecordStillAnswersAndTheAuditPathHasNoQuery) {
    const HTTPResponse response =
        process(makeRequest("GET", "/jobs/status?queue=Office&jobID=7", {{"x-zephrin-bridge-token", std::string(goodToken)}}));
    EXPECT_EQ(response.statusCode, 200);
    const auto body = nlohmann::json::parse(response.body);
    // With no tracked record, paper size and copies take empty defaults, and updated_at is the
    // unmoved reference time in UTC ISO form.
    EXPECT_EQ(body["paper_size"], "");
    EXPECT_EQ(body["copies"], 0);
    EXPECT_EQ(body["updated_at"], "2026-03-01T08:05:09Z");
    // Both the audit and the log keep the path without its query string.
    EXPECT_EQ(recording.audits().back().path, "/jobs/status");
    EXPECT_EQ(recording.logs().back().path, "/jobs/status");
}

TEST_F(BridgeAPIRouterTest, ThePairingCommandIsReadFromTheHeadersAndCut) {
    const std::string longName(200, 'n');
    // The code has padding, the device identifier has outer dashes, an apostrophe and a double
    // space, and the name is 200 characters plus a newline.
    process(makeRequest("POST", "/pairing/token",
                        {{"X-Zephrin-Pairing-Code", " 123456 "}, {"x-zephrin-client-device-id", "--Ana's  phone--"},
                         {"x-zephrin-client-device-name", longName + "\n"}},
                        "192.168.1.20"));
    process(makeRequest("POST", "/pairing/token", {}, std::nullopt));
    const auto commands = recording.pairingCommands();
    ASSERT_EQ(commands.size(), 2u);
    // The router passes the code on untrimmed.
    EXPECT_EQ(commands[0].submittedCode, " 123456 ") << "the pairing service trims the code";
    // The outer dashes are dropped, and the apostrophe and the double space each become one dash.
    EXPECT_EQ(commands[0].client.deviceID, "Ana-s-phone");
    // The trailing newline goes and the name is cut from 200 to 96 characters.
    EXPECT_EQ(commands[0].client.deviceName, std::string(96, 'n'));
    EXPECT_EQ(commands[0].client.clientAddress, "192.168.1.20");
    // With no headers and no client address, every field of the command is absent.
    EXPECT_EQ(commands[1], (PairingTokenIssueCommand{std::nullopt, {std::nullopt, std::nullopt, std::nullopt}}));
}

TEST_F(BridgeAPIRouterTest, LocalPairingRoutesCallTheirOperationAndAnswerTheWholeState) {
    struct Row {
        std::string method;
        std::string target;
        std::string call;
        Name audit;
        int status;
    };
    // YES selects loading the devices while 2 does not. Remove without deviceID still reaches the
    // stub, whose throw gives 400, audited as a rejected request.
    const std::vector<Row> rows{
        {"GET", "/local-control/pairing/status", "pairingManagement.snapshot(memory)", Name::pairingManagementRead, 200},
        {"GET", "/local-control/pairing/status?load_devices=YES", "pairingManagement.snapshot(load)", Name::pairingManagementRead, 200},
        {"GET", "/local-control/pairing/status?load_devices=2", "pairingManagement.snapshot(memory)", Name::pairingManagementRead, 200},
        {"POST", "/local-control/pairing/refresh-code", "pairingManagement.refreshCode", Name::pairingManagementChanged, 200},
        {"POST", "/local-control/pairing/enable", "pairingManagement.setNewPairingAllowed(true)", Name::pairingManagementChanged, 200},
        {"POST", "/local-control/pairing/disable", "pairingManagement.setNewPairingAllowed(false)", Name::pairingManagementChanged, 200},
        {"POST", "/local-control/pairing/devices/remove?deviceID=ana", "pairingManagement.removeDevice(ana)", Name::pairedDeviceRemoved, 200},
        {"POST", "/local-control/pairing/devices/remove", "pairingManagement.removeDevice(none)", Name::requestRejected, 400},
        {"POST", "/local-control/pairing/devices/remove-all", "pairingManagement.removeAllDevices", Name::pairedDevicesCleared, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target);
        recording.clear();
        const HTTPResponse response = process(makeRequest(row.method, row.target));
        EXPECT_EQ(response.statusCode, row.status);
        // Exactly one operation runs per route, with no auth call, since local control is gated by
        // address instead of token.
        EXPECT_EQ(recording.calls(), std::vector<std::string>{row.call});
        EXPECT_EQ(recording.audits().at(0).name, row.audit);
        if (row.status == 200) {
            // Every successful answer includes the whole pairing state.
            EXPECT_TRUE(nlohmann::json::parse(response.body).contains("pairing_code"));
        }
    }
    // The disable stub echoes its flag, so pairing_allowed is false, and the expiry is 300 seconds
    // after the reference time. The empty lock time and device list still appear as keys.
    EXPECT_EQ(process(makeRequest("POST", "/local-control/pairing/disable")).body,
              R"({"message":"ok","pairing_code":"111111","pairing_code_expires_at":"2026-03-01T08:10:09Z","pairing_allowed":false,"failed_attempts":0,"locked_until":"","paired_devices_loaded":true,"device_count":0,"paired_devices":[]})");
}

TEST_F(BridgeAPIRouterTest, TheDiagnosticsExportDoesNotHoldTheRequestThatAsksForIt) {
    process(makeRequest("GET", "/health"));
    const HTTPResponse response = process(makeRequest("GET", "/diagnostics", {{"x-zephrin-bridge-token", std::string(goodToken)}}));
    const auto requests = nlohmann::json::parse(response.body)["recentRequests"];
    // Only the earlier health request is exported while the store ends up holding both, so the
    // export is taken before its own request is recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["routeName"], "health");
    EXPECT_EQ(router.dependencies().support.diagnostics.store().events().size(), 2u);
}

TEST_F(BridgeAPIRouterTest, ARequestAnsweredFromItsHeadIsRecordedOnceAndOneThatNeedsItsBodyIsNot) {
    const std::map<std::string, std::string> token{{"x-zephrin-bridge-token", std::string(goodToken)}};
    struct Row {
        std::string name;
        HTTPRequest head;
        std::optional<int> status;  // none: the body is needed
    };
    // Rows with a status must be refused from the head alone; rows without one must be let through
    // so the body can be read.
    const std::vector<Row> rows{
        {"no route", makeRequest("POST", "/upload-everything"), 404},
        {"the disabled submission route", makeRequest("POST", "/submit"), 410},
        {"a job route without identifiers", makeRequest("POST", "/jobs/cancel"), 400},
        {"a protected route without a token", makeRequest("POST", "/submit/images"), 401},
        {"a protected route with a wrong token", makeRequest("POST", "/resolve-ticket", {{"x-zephrin-bridge-token", "nope"}}), 401},
        {"local control from another computer", makeRequest("POST", "/local-control/pairing/enable", {}, "10.0.0.9"), 401},
        {"local control from a browser", makeRequest("POST", "/local-control/pairing/enable", {{"origin", "http://x"}}), 403},
        {"a protected route with a good token", makeRequest("POST", "/submit/images", token), std::nullopt},
        {"the pairing route", makeRequest("POST", "/pairing/token"), std::nullopt},
        {"local control from loopback", makeRequest("POST", "/local-control/pairing/enable"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recording.clear();
        // A baseline count, since the store keeps its events across clear().
        const std::size_t recorded = router.dependencies().support.diagnostics.store().events().size();
        const auto answer = router.answerBeforeBody(row.head);
        EXPECT_EQ(answer.has_value(), row.status.has_value());
        if (answer) {
            EXPECT_EQ(answer->statusCode, *row.status);
        }
        // Only a refusal adds one diagnostics event and one audit; a request that is let through
        // records nothing yet.
        EXPECT_EQ(router.dependencies().support.diagnostics.store().events().size(), recorded + (answer ? 1 : 0));
        EXPECT_EQ(recording.audits().size(), answer ? 1u : 0u);
        // The only call allowed before the body is the token screen, never the full check or any
        // route work.
        for (const std::string& call : recording.calls()) EXPECT_EQ(call, "auth.screen") << "no work before the body";
    }
}

TEST(BridgeAPIRequestRecorderTest, LevelsDurationsAndRefusalsFollowTheStatus) {
    RecordingDependencies recording;
    const BridgeAPIRequestRecorder recorder(recording.dependencies.support);
    const HTTPRequest request = makeRequest("POST", "/jobs/cancel?queue=A&jobID=1", {}, std::nullopt);
    // Statuses below 400 log at info, 400 to 499 at warning, and 500 at error.
    for (const auto& [status, level] : std::vector<std::pair<int, BridgeAPILogLevel>>{
             {200, BridgeAPILogLevel::info}, {399, BridgeAPILogLevel::info}, {400, BridgeAPILogLevel::warning},
             {499, BridgeAPILogLevel::warning}, {500, BridgeAPILogLevel::error}}) {
        SCOPED_TRACE(status);
        const auto startedAt = recording.now();
        // The clock moves 1500 ms between the start and the completion, so the duration reads
        // 1500.0.
        recording.advance(1500ms);
        // The body "body" is four bytes, which is what metrics must report.
        recorder.recordCompletion(request, "jobCancel", HTTPResponse{status, "", "body", {}}, std::nullopt, startedAt);
        const BridgeAPILogEvent log = recording.logs().back();
        EXPECT_EQ(log.level, level);
        EXPECT_EQ(log.durationMilliseconds, 1500.0);
        EXPECT_EQ(log.requestID, "bridge-unknown") << "a request that was not normalised";
        // The recorded path drops the query.
        EXPECT_EQ(log.path, "/jobs/cancel");
        EXPECT_EQ(recording.metrics().back().responseBodyBytes, 4);
    }

    struct Refusal {
        BridgeAPIConstants::ErrorCode code;
        int status;
        Name name;
        Outcome outcome;
    };
    // The two pairing-code errors and unauthorized map to authRejected. Rate limiting is rejected
    // but is not an auth refusal, and unknown at 500 counts as failed rather than rejected.
    for (const Refusal& refusal : std::vector<Refusal>{{BridgeAPIConstants::ErrorCode::pairingCodeInvalid, 401, Name::authRejected, Outcome::rejected},
                                                       {BridgeAPIConstants::ErrorCode::pairingCodeRequired, 401, Name::authRejected, Outcome::rejected},
                                                       {BridgeAPIConstants::ErrorCode::unauthorized, 401, Name::authRejected, Outcome::rejected},
                                                       {BridgeAPIConstants::ErrorCode::rateLimited, 429, Name::requestRejected, Outcome::rejected},
                                                       {BridgeAPIConstants::ErrorCode::unknown, 500, Name::requestRejected, Outcome::failed}}) {
        SCOPED_TRACE(std::string(BridgeAPIConstants::rawValue(refusal.code)));
        const BridgeAPIAuditEvent event =
            BridgeAPIRequestRecorder::rejectedAuditEvent(request, "jobCancel", {refusal.status, refusal.code, "message"});
        // The audit's reason code is the error code's raw value, and the missing client address
        // stays absent.
        EXPECT_EQ(event, (BridgeAPIAuditEvent{refusal.name, refusal.outcome, "bridge-unknown", std::nullopt, "jobCancel", "POST", "/jobs/cancel",
                                              std::nullopt, refusal.status, std::string(BridgeAPIConstants::rawValue(refusal.code))}));
    }
}

} // namespace
} // namespace zephrin

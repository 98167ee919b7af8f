/*
 * Checks the JSON bodies the API sends and the diagnostics export. Payloads go through
 * HTTPResponse::json or BridgeAPIResponseMapper and are compared byte for byte. Keys follow the
 * reply's order, "/" is escaped and absent values are written as "" or 0. Health uptime and the
 * fallback for dictionaries that cannot be serialized get their own tests. BridgeAPIDiagnostics
 * reads request events from a shared BridgeAPIDiagnosticStore and takes time from an injected
 * clock, so tests move `now` to control generatedAt.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIDiagnostics.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIResponsePayload.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// 2026-03-01 08:05:09 UTC.
const TimePoint referenceTime = TimePoint(std::chrono::seconds(1772352309));

// The module name comes back as moduleName in the diagnostics snapshot. The two "4" values and 2
// appear in the health body as route_schema_version, auth_policy_version and
// status_schema_version.
const BridgeAPIConfiguration configuration{"BridgeAPISurface", "/health", "4", "4", 2};

// One reply of each payload type, byte for byte: keys in the reply's order, "/" written "\/",
// optional values as "" or 0.
TEST(BridgeAPIPayloadTest, EachPayloadIsWrittenInItsKeyOrder) {
    // The code expires 300 s after referenceTime, five minutes later in the body. The absent lock
    // time is written as "". The second device has no address, so client_address is "". The first
    // device was last seen 61 s later. The final false shows up as "paired_devices_loaded":false.
    PairingManagementSnapshot management{"123456", referenceTime + 300s, 2, std::nullopt, true,
                                         {PairedDeviceSnapshot{"ana-phone", "Ana's iPhone/15", "192.168.1.20", referenceTime, referenceTime + 61s},
                                          PairedDeviceSnapshot{"ben", "Ben", std::nullopt, referenceTime, referenceTime}},
                                         false};
    // The two absent values become "reason_code":"" and "total_pages":0 in the body.
    BridgeJobStatusSnapshot status{BridgeJobState::printing, "正在打印", std::nullopt, true, false, QueueStatus::printing, 1, std::nullopt,
                                   true, "page", "observed"};
    // Only four fields are set. The rest of the tracked job is written as "" or 0 in the body with
    // a tracked job.
    TrackedBridgeJob tracked;
    tracked.paperSize = "A4";
    tracked.copies = 2;
    tracked.payloadBytes = 2048;
    tracked.configVersion = "v3";
    // Fields left unset come out as "profile_used":false and an empty "driver_evidence":{} in both
    // ticket bodies.
    BridgeAppliedPrintTicket ticket;
    ticket.queueName = "Office";
    ticket.paperSize = "fourBySix";
    ticket.paperType = "glossy";
    ticket.printQuality = "best";
    ticket.requestedBorderless = ticket.appliedBorderless = true;
    ticket.mappingSource = "driver";
    ticket.profileID = ticket.detectedProfileID = "none";
    ticket.cupsOptions = {{"media", "na_index-4x6_4x6in"}};
    ticket.media = "na_index-4x6_4x6in";
    ticket.borderlessScalingFactor = 1.5;

    struct Row {
        std::string name;
        HTTPResponse response;
        std::string_view body;
    };
    // Health uptime is 59900 ms, written as 59 whole seconds. The token reply's
    // "expires_in_seconds" is 0. The job-status updated_at drops the 500 ms and shows the whole
    // second. The device name's "/" appears as "\/".
    const std::vector<Row> rows{
        {"health", HTTPResponse::json(200, BridgeAPIHealthPayload{"1.2.0", referenceTime, configuration, referenceTime + 59900ms}),
         R"({"message":"ok","version":"1.2.0","protocol_version":"1","helper_platform":"macos","capabilities":["quality_capability","resolve_ticket","submit_images","jobs_status","jobs_cancel","diagnostics","pairing_token"],"route_schema_version":"4","auth_policy_version":"4","status_schema_version":2,"diagnostic_schema_version":"bridge-api-diagnostics.v1","uptime_seconds":59,"auth":"token"})"},
        {"pairing token", HTTPResponse::json(200, BridgeAPIPairingTokenPayload{std::string(64, 'a')}),
         R"({"message":"paired","protocol_version":"1","auth":"token","token_type":"bearer","pairing_token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","expires_in_seconds":0})"},
        {"pairing management", HTTPResponse::json(200, BridgeAPIPairingManagementPayload{management}),
         R"({"message":"ok","pairing_code":"123456","pairing_code_expires_at":"2026-03-01T08:10:09Z","pairing_allowed":true,"failed_attempts":2,"locked_until":"","paired_devices_loaded":false,"device_count":2,"paired_devices":[{"device_id":"ana-phone","device_name":"Ana's iPhone\/15","client_address":"192.168.1.20","paired_at":"2026-03-01T08:05:09Z","last_seen_at":"2026-03-01T08:06:10Z"},{"device_id":"ben","device_name":"Ben","client_address":"","paired_at":"2026-03-01T08:05:09Z","last_seen_at":"2026-03-01T08:05:09Z"}]})"},
        {"job status without a tracked job",
         HTTPResponse::json(200, BridgeAPIJobStatusPayload{"Office", "helper-00ff", status, std::nullopt, referenceTime + 500ms}),
         R"({"jobID":"helper-00ff","queue":"Office","state":"printing","message":"正在打印","reason_code":"","recoverable":true,"can_auto_resume":false,"queue_status":"printing","completed_pages":1,"total_pages":0,"progress_granularity":"page","progress_confidence":"observed","observed_in_cups":true,"paper_size":"","paper_type":"","print_quality":"","copies":0,"payload_bytes":0,"payload_fingerprint":"","config_version":"","status_schema":"2","updated_at":"2026-03-01T08:05:09Z"})"},
        {"job status with a tracked job", HTTPResponse::json(200, BridgeAPIJobStatusPayload{"Office", "7", status, tracked, referenceTime}),
         R"({"jobID":"7","queue":"Office","state":"printing","message":"正在打印","reason_code":"","recoverable":true,"can_auto_resume":false,"queue_status":"printing","completed_pages":1,"total_pages":0,"progress_granularity":"page","progress_confidence":"observed","observed_in_cups":true,"paper_size":"A4","paper_type":"","print_quality":"","copies":2,"payload_bytes":2048,"payload_fingerprint":"","config_version":"v3","status_schema":"2","updated_at":"2026-03-01T08:05:09Z"})"},
        {"cancel accepted", HTTPResponse::json(200, BridgeAPICancelAcceptedPayload{"Office", "7"}),
         R"({"jobID":"7","queue":"Office","message":"已请求 Mac 取消当前打印任务。"})"},
        {"error", BridgeAPIResponseMapper::errorResponse({410, BridgeAPIConstants::ErrorCode::endpointDisabled, "停用"}),
         R"({"message":"停用","reason_code":"endpoint-disabled"})"},
        {"ticket validation",
         BridgeAPIResponseMapper::dictionaryResponse(200, BridgeAPITicketValidationPayload{"ok", "val-1", "sha256:aa", "sha256:bb", true,
                                                                                           std::nullopt, referenceTime, ticket,
                                                                                           {{"copy_count", "1"}, {"queue", "Office"}},
                                                                                           {{"operation", "Validate-Job"}}}
                                                              .jsonObject()),
         R"({"message":"ok","validation_id":"val-1","requested_ticket_hash":"sha256:aa","resolved_ticket_hash":"sha256:bb","can_submit":true,"reason_code":"","expires_at":"2026-03-01T08:05:09Z","applied_ticket":{"queue":"Office","paper_size":"fourBySix","paper_type":"glossy","print_quality":"best","requested_borderless":true,"applied_borderless":true,"mapping_source":"driver","profile_id":"none","detected_profile_id":"none","profile_used":false,"cups_options":{"media":"na_index-4x6_4x6in"},"driver_evidence":{},"media":"na_index-4x6_4x6in","borderless_scaling_factor":1.5},"applied_ticket_values":{"copy_count":"1","queue":"Office"},"cups_validation":{"operation":"Validate-Job"}})"},
        {"submission accepted",
         BridgeAPIResponseMapper::dictionaryResponse(
             200, BridgeAPISubmissionAcceptedPayload{PrintSubmissionResult{"helper-0011223344556677", "已提交", ticket}}.jsonObject()),
         R"({"jobID":"helper-0011223344556677","message":"已提交","applied_ticket":{"queue":"Office","paper_size":"fourBySix","paper_type":"glossy","print_quality":"best","requested_borderless":true,"applied_borderless":true,"mapping_source":"driver","profile_id":"none","detected_profile_id":"none","profile_used":false,"cups_options":{"media":"na_index-4x6_4x6in"},"driver_evidence":{},"media":"na_index-4x6_4x6in","borderless_scaling_factor":1.5}})"},
    };
    // Every reply, including the error and dictionary ones, uses the same UTF-8 JSON content type
    // and adds no headers.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.response.body, row.body);
        EXPECT_EQ(row.response.contentType, "application/json; charset=utf-8");
        EXPECT_TRUE(row.response.headers.empty());
    }
}

TEST(BridgeAPIPayloadTest, UptimeCountsWholeSecondsAndMayBeNegative) {
    const auto uptime = [](std::chrono::milliseconds elapsed) {
        const auto body = HTTPResponse::json(200, BridgeAPIHealthPayload{"1", referenceTime, configuration, referenceTime + elapsed}).body;
        // The body is parsed back so the test reads the number, not its text.
        return nlohmann::json::parse(body)["uptime_seconds"].get<std::int64_t>();
    };
    EXPECT_EQ(uptime(59900ms), 59);
    EXPECT_EQ(uptime(0ms), 0);
    // -2500 ms gives -2, not -3: the seconds are truncated toward zero, and a clock running
    // backwards is reported, not clamped.
    EXPECT_EQ(uptime(-2500ms), -2);
}

TEST(BridgeAPIPayloadTest, ADictionaryThatIsNoValidJSONObjectBecomesTheSerializationFailure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BridgeAppliedPrintTicket ticket;
    ticket.borderlessScalingFactor = nan;
    // NaN and infinity have no JSON form, an array is not an object, and "\xFF\xFE" is not UTF-8.
    // Each must produce the fixed 500 reply instead of a partial body.
    const std::vector<std::pair<std::string, nlohmann::ordered_json>> cases{
        {"a ticket whose scaling factor is NaN",
         BridgeAPISubmissionAcceptedPayload{PrintSubmissionResult{"helper-1", "ok", ticket}}.jsonObject()},
        {"infinity in an array", nlohmann::ordered_json{{"values", {1.0, std::numeric_limits<double>::infinity()}}}},
        {"not an object", nlohmann::ordered_json::array({1, 2})},
        {"text that is not UTF-8", nlohmann::ordered_json{{"queue", std::string("\xFF\xFE")}}},
    };
    for (const auto& [name, dictionary] : cases) {
        SCOPED_TRACE(name);
        const HTTPResponse response = BridgeAPIResponseMapper::dictionaryResponse(200, dictionary);
        EXPECT_EQ(response.statusCode, 500);
        EXPECT_EQ(response.body, HTTPResponse::serializationFailure().body);
    }
}

// Event N is stamped N seconds after referenceTime with id "req-N" and has no submission or
// reason. Tests can rebuild any event to compare it.
BridgeAPIDiagnosticRequestEvent requestEvent(int index) {
    return {referenceTime + std::chrono::seconds(index), "req-" + std::to_string(index), std::nullopt, "health", "GET", 200,
            std::nullopt, 12.5, 0, 10};
}

TEST(BridgeAPIDiagnosticsTest, TheExportKeepsTheNewestHundredRequestsWithSortedKeysAndEscapedSlashes) {
    TimePoint now = referenceTime;
    const auto store = std::make_shared<BridgeAPIDiagnosticStore>();
    // The clock lambda captures `now` by reference, so later changes to `now` reach every snapshot
    // and export.
    const BridgeAPIDiagnostics diagnostics(configuration, {}, store, [&] { return now; });

    const BridgeAPIDiagnosticsSnapshot empty = diagnostics.snapshot();
    EXPECT_TRUE(empty.recentRequests.empty());
    // The route table is fixed at 25 entries even before any request is recorded.
    EXPECT_EQ(empty.routeCount, 25);

    // 150 plain events plus one with identifiers makes 151 records, so the first 51 must be
    // dropped from a window of 100.
    for (int index = 1; index <= 150; ++index) store->record(requestEvent(index));
    BridgeAPIDiagnosticRequestEvent withIdentifiers = requestEvent(151);
    withIdentifiers.submissionID = "sub-9";
    withIdentifiers.reasonCode = "unauthorized";
    withIdentifiers.statusCode = 401;
    store->record(withIdentifiers);

    // 1500 ms later, generatedAt shows one second after referenceTime because sub-seconds are
    // dropped.
    now += 1500ms;
    const std::string exported = diagnostics.exportPackageData();
    EXPECT_NE(exported.find(R"("pathPattern": "\/jobs\/status?queue={queue}&jobID={jobID}")"), std::string::npos) << exported.substr(0, 400);
    EXPECT_NE(exported.find(R"("generatedAt": "2026-03-01T08:05:10Z")"), std::string::npos);
    EXPECT_NE(exported.find(R"("durationMilliseconds": 12.5)"), std::string::npos);
    // Each "/" in the text, inside route patterns and elsewhere, must follow a backslash.
    for (std::size_t slash = exported.find('/'); slash != std::string::npos; slash = exported.find('/', slash + 1))
        ASSERT_EQ(exported[slash - 1], '\\') << "every slash is escaped: " << exported.substr(slash - 20, 40);

    const nlohmann::json document = nlohmann::json::parse(exported);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"authPolicyVersion", "diagnosticSchemaVersion", "generatedAt", "moduleName", "recentRequests",
                                              "routeCount", "routeSchemaVersion", "routes", "statusSchemaVersion"}));
    // Sorting is checked in the raw text too: the first quote in the export must open the
    // authPolicyVersion key.
    EXPECT_EQ(exported.find("\"authPolicyVersion\""), exported.find('"')) << "the text itself is sorted, not only the parse";

    const auto snapshot = document.get<BridgeAPIDiagnosticsSnapshot>();
    ASSERT_EQ(snapshot.recentRequests.size(), 100u);
    // 151 − 100 + 1 = 52, so the oldest event kept is event 52 and the newest is the one with
    // identifiers.
    EXPECT_EQ(snapshot.recentRequests.front(), requestEvent(52));
    EXPECT_EQ(snapshot.recentRequests.back(), withIdentifiers);
    EXPECT_EQ(snapshot.routes.size(), 25u);
    EXPECT_EQ(snapshot.routes[3], (BridgeAPIRouteDiagnostic{"printTaskProtocolUpload", "POST", "/interop/print-task/v1/upload",
                                                            BridgeAPIAuthRequirement::bridgeTokenAtRouter}));
    EXPECT_EQ(snapshot.generatedAt, referenceTime + 1s);
    EXPECT_EQ(snapshot.moduleName, "BridgeAPISurface");

    const auto& first = document["recentRequests"][0];
    // Absent submissionID and reasonCode are left out rather than written as null. Entry 99, the
    // event with identifiers, carries them.
    EXPECT_FALSE(first.contains("submissionID"));
    EXPECT_FALSE(first.contains("reasonCode"));
    EXPECT_TRUE(document["recentRequests"][99].contains("submissionID"));
    // Counts stay JSON integers, while the duration keeps its fraction (12.5).
    EXPECT_TRUE(first["statusCode"].is_number_integer());
    EXPECT_TRUE(first["requestBodyBytes"].is_number_integer());
}

// Nothing but the clock changes between the two exports, so one second difference in generatedAt
// must make the texts differ.
TEST(BridgeAPIDiagnosticsTest, ExportsOneSecondApartDifferInTheirDate) {
    TimePoint now = referenceTime;
    const BridgeAPIDiagnostics diagnostics(configuration, {}, std::make_shared<BridgeAPIDiagnosticStore>(), [&] { return now; });
    const std::string first = diagnostics.exportPackageData();
    now += 1s;
    EXPECT_NE(diagnostics.exportPackageData(), first);
}

} // namespace
} // namespace zephrin

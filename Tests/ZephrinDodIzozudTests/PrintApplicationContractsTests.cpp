/*
 * Tests the fixed contracts of the print application. These cover case-insensitive header lookup
 * on the request envelope, error codes and their raw names, and the public and diagnostic texts of
 * PrintApplicationError and BridgeError. They also cover the field order and flattened validation
 * values of BridgeAppliedPrintTicket, conversion between -o argument lists and option maps, and
 * the mapping of a local printer status row. Exact strings and number formats are pinned because
 * these values are compared and hashed as text.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationLocalPrinterStatusItem.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRequestEnvelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zephrin {
namespace {

// Only the letter case of a name is ignored. Padded or partial names miss, values come back
// untrimmed, and an empty value is returned as an empty string rather than nullopt.
TEST(PrintApplicationRequestEnvelopeTest, LooksHeadersUpIgnoringCaseAndReturnsRawValues) {
    const PrintApplicationRequestEnvelope envelope{
        {{"x-zephrin-queue", "  Office  "}, {"x-zephrin-dry-run", ""}, {"x-zephrin-copies", "2"}}, HTTPBody("body")};
    EXPECT_EQ(envelope.headerValue("X-Zephrin-Queue"), "  Office  ");
    EXPECT_EQ(envelope.headerValue("x-zephrin-dry-run"), "");
    for (const char* name : {" x-zephrin-queue", "x-zephrin-queue ", "x-zephrin", "x-zephrin-submission-id"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(envelope.headerValue(name), std::nullopt);
    }
    const PrintApplicationRequestEnvelope mixedCase{{{"X-Zephrin-Copies", "3"}}, {}};
    EXPECT_EQ(mixedCase.headerValue("x-zephrin-copies"), "3");
}

TEST(PrintApplicationErrorTest, CodesRoundTripTheirExactRawValues) {
    // Every code's raw value parses back to that same code; other case, underscores or an empty
    // string give nullopt.
    for (const PrintApplicationErrorCode code : printApplicationErrorCodeRawValues.allCases()) {
        SCOPED_TRACE(std::string(rawValue(code)));
        EXPECT_EQ(printApplicationErrorCodeFromRawValue(rawValue(code)), code);
    }
    for (const char* text : {"Queue-Not-Found", "queue_not_found", ""}) EXPECT_EQ(printApplicationErrorCodeFromRawValue(text), std::nullopt);
}

TEST(PrintApplicationErrorTest, QueueNotFoundCarriesTheNameAndDescribesItselfByItsPublicMessage) {
    // The public message puts the queue name into a fixed text, the same one BridgeError uses for
    // queueNotFound. The diagnostic keeps queue=<name>, even when the name is empty.
    const PrintApplicationError office = PrintApplicationError::queueNotFound("Office");
    EXPECT_EQ(office.code(), PrintApplicationErrorCode::queueNotFound);
    EXPECT_STREQ(office.what(), "Mac 上未找到打印队列 Office。");
    EXPECT_EQ(office.diagnosticMessage(), "queue=Office");
    EXPECT_STREQ(PrintApplicationError::queueNotFound("").what(), "Mac 上未找到打印队列 。");
    EXPECT_EQ(PrintApplicationError::queueNotFound("").diagnosticMessage(), "queue=");
    EXPECT_STREQ(office.what(), BridgeError(BridgeError::Case::queueNotFound, "Office").what());

    const PrintApplicationError wrapped(PrintApplicationErrorCode::cupsValidateJobFailed, "public", "diagnostic",
                                        std::make_exception_ptr(std::runtime_error("cause")));
    // The public text given at construction is what what() returns; the diagnostic text and
    // wrapped cause leave it unchanged.
    EXPECT_STREQ(wrapped.what(), "public");
    EXPECT_STREQ(PrintApplicationError::serviceStopped().what(), "Lumeko助手服务已停止。");
    // serviceStopped uses the commandFailed code with a text of its own.
    EXPECT_EQ(PrintApplicationError::serviceStopped().code(), PrintApplicationErrorCode::commandFailed);
}

TEST(BridgeErrorTest, DescribesItselfByItsFixedTextOrItsCarriedText) {
    using Case = BridgeError::Case;
    // Most cases describe themselves by the text they carry. cupsValidateJobFailed puts its detail
    // after a fixed prefix, and cases built without text use a fixed message.
    const std::vector<std::pair<BridgeError, std::string>> cases{
        {BridgeError(Case::commandFailed, "Lumeko助手服务已停止。"), "Lumeko助手服务已停止。"},
        {BridgeError(Case::invalidImageBundlePayload, "图片提交包包含重复页面。"), "图片提交包包含重复页面。"},
        {BridgeError(Case::validationMismatch, "配置详情参数格式无效，请重新选择后再打印。"), "配置详情参数格式无效，请重新选择后再打印。"},
        {BridgeError(Case::cupsValidateJobFailed, "busy"), "Lumeko助手验证打印参数失败：busy"},
        {BridgeError(Case::requestTooLarge), "当前打印文件过大，已被Lumeko助手拒绝。"},
        {BridgeError(Case::missingQueueHeader), "当前缺少目标打印队列信息。"},
        {BridgeError(Case::missingValidationSnapshot), "本次打印缺少参数验证快照，请重新点击打印。"},
        {BridgeError(Case::unsupportedContentType), "Lumeko助手只接受Lumeko生成的图片提交包。"},
    };
    for (const auto& [error, description] : cases) {
        SCOPED_TRACE(std::string(caseName(error.errorCase())));
        EXPECT_EQ(error.what(), description);
    }
}

// A ticket with the common fields set, shared by the ticket tests. The scaling factor is left
// unset, and profile_used, also unset here, comes out as false.
BridgeAppliedPrintTicket sampleTicket() {
    BridgeAppliedPrintTicket ticket;
    ticket.queueName = "Office";
    ticket.paperSize = "fourBySix";
    ticket.paperType = "glossy";
    ticket.printQuality = "best";
    ticket.requestedBorderless = true;
    ticket.appliedBorderless = true;
    ticket.mappingSource = "pqs-ticket-strategy";
    ticket.profileID = "none";
    ticket.detectedProfileID = "none";
    ticket.cupsOptions = {{"PageSize", "4x6.bl"}, {"media", "na_index-4x6_4x6in"}};
    ticket.media = "na_index-4x6_4x6in";
    ticket.pageSize = "4x6.bl";
    ticket.driverEvidence = {{"queue", "Office"}, {"applied_borderless", true}};
    return ticket;
}

TEST(BridgeAppliedPrintTicketTest, CanonicalPayloadWritesEveryFieldInOrderAndMetadataOverIt) {
    BridgeAppliedPrintTicket ticket = sampleTicket();
    ticket.borderlessScalingFactor = 1.02;
    const nlohmann::ordered_json payload = ticket.addingMetadata({{"queue", "Shown"}, {"dry_run", true}}).canonicalPayload();
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    // Keys follow the ticket's field order, and the scaling factor appears only because it was
    // set. Metadata naming a ticket field overwrites its value in place, while a new metadata key
    // such as dry_run is appended last.
    EXPECT_EQ(keys, (std::vector<std::string>{"queue", "paper_size", "paper_type", "print_quality", "requested_borderless",
                                              "applied_borderless", "mapping_source", "profile_id", "detected_profile_id",
                                              "profile_used", "cups_options", "driver_evidence", "media", "page_size",
                                              "borderless_scaling_factor", "dry_run"}));
    EXPECT_EQ(payload["queue"], "Shown");
    EXPECT_EQ(payload["borderless_scaling_factor"], 1.02);
    EXPECT_EQ(payload["driver_evidence"]["applied_borderless"], true);
    // The metadata never reaches the hashed values.
    EXPECT_EQ(ticket.addingMetadata({{"queue", "Shown"}}).validationStringValues(), ticket.validationStringValues());
}

TEST(BridgeAppliedPrintTicketTest, ValidationValuesFlattenTheTicketWithoutEvidence) {
    BridgeAppliedPrintTicket ticket = sampleTicket();
    ticket.borderlessScalingFactor = 2;
    // Flattening writes booleans as true or false, gives each CUPS option a key of the form
    // cups_options.<name>, leaves driver_evidence out, and prints the whole number 2 as 2.0.
    const std::map<std::string, std::string> expected{
        {"applied_borderless", "true"}, {"borderless_scaling_factor", "2.0"},
        {"cups_options.PageSize", "4x6.bl"}, {"cups_options.media", "na_index-4x6_4x6in"},
        {"detected_profile_id", "none"}, {"mapping_source", "pqs-ticket-strategy"},
        {"media", "na_index-4x6_4x6in"}, {"page_size", "4x6.bl"},
        {"paper_size", "fourBySix"}, {"paper_type", "glossy"},
        {"print_quality", "best"}, {"profile_id", "none"},
        {"profile_used", "false"}, {"queue", "Office"},
        {"requested_borderless", "true"}};
    EXPECT_EQ(ticket.validationStringValues(), expected);

    // The scale factor prints with just enough digits to read back as the same double, so 1.02
    // stays short while the longer value keeps all its digits.
    ticket.borderlessScalingFactor = 1.0204081632653061;
    EXPECT_EQ(ticket.validationStringValues().at("borderless_scaling_factor"), "1.0204081632653061");
    ticket.borderlessScalingFactor = 1.02;
    EXPECT_EQ(ticket.validationStringValues().at("borderless_scaling_factor"), "1.02");

    // With no options and no page size, the flattened values have no such keys, while the payload
    // keeps an empty cups_options object and omits page_size.
    ticket.cupsOptions.clear();
    ticket.pageSize.reset();
    const auto values = ticket.validationStringValues();
    EXPECT_EQ(values.count("page_size"), 0u);
    EXPECT_FALSE(std::any_of(values.begin(), values.end(), [](const auto& entry) { return entry.first.starts_with("cups_options"); }));
    EXPECT_TRUE(ticket.canonicalPayload()["cups_options"].empty());
    EXPECT_TRUE(ticket.canonicalPayload()["cups_options"].is_object());
    EXPECT_FALSE(ticket.canonicalPayload().contains("page_size"));
}

TEST(BridgeCUPSOptionMapperTest, ConvertsBetweenArgumentPairsAndOptionMaps) {
    using Map = std::map<std::string, std::string>;
    using List = std::vector<std::string>;
    // Traced cases: an -o with no = gives value 1, and a trailing -o with nothing after it is
    // ignored. A repeated option keeps its last value, an -o can itself be read as an option name,
    // only the first = splits, and stray words are skipped.
    const std::vector<std::pair<List, Map>> cases{
        {{"-o", "borderless"}, {{"borderless", "1"}}},
        {{"x", "-o"}, {}},
        {{"-o", "a=1", "-o", "a=2"}, {{"a", "2"}}},
        {{"-o", "-o"}, {{"-o", "1"}}},
        {{"-o", "a=b=c", "-o", "d=", "stray"}, {{"a", "b=c"}, {"d", ""}}},
    };
    for (const auto& [arguments, options] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(BridgeCUPSOptionMapper::optionMap(arguments), options);
    }
    // From a map, arguments come out in key order; from an assignment list, they keep the list's
    // order.
    EXPECT_EQ(BridgeCUPSOptionMapper::arguments(Map{{"b", "2"}, {"a", "1"}}), (List{"-o", "a=1", "-o", "b=2"}));
    EXPECT_EQ(BridgeCUPSOptionMapper::arguments(std::vector<PrintQualityOptionAssignment>{{"z", "1"}, {"a", "2"}}),
              (List{"-o", "z=1", "-o", "a=2"}));
    const Map options{{"PageSize", "A4"}, {"print-scaling", "fill"}};
    // A map with no bare flags survives the round trip unchanged.
    EXPECT_EQ(BridgeCUPSOptionMapper::optionMap(BridgeCUPSOptionMapper::arguments(options)), options);
}

TEST(PrintApplicationLocalPrinterStatusItemTest, MapsToTheSharedRowWithStatusWordAndTimestamp) {
    PrintApplicationLocalPrinterStatusItem item{"Office", "办公室", "LaserJet", QueueStatus::searching, "generic", "激光打印机",
                                                "USB 连接", std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'900))};
    // The status enum becomes its word, and the millisecond timestamp is written in UTC to whole
    // seconds, dropping the 900 ms.
    EXPECT_EQ(item.bridgeAPIStatusItem(), (BridgeLocalPrinterStatusItem{"Office", "办公室", "LaserJet", "searching", "generic", "激光打印机",
                                                                         "USB 连接", "2023-11-14T22:13:20Z"}));
    item.lastPrintedAt.reset();
    // With no last-printed time, the shared row has none either.
    EXPECT_EQ(item.bridgeAPIStatusItem().lastPrintedAt, std::nullopt);
}

} // namespace
} // namespace zephrin

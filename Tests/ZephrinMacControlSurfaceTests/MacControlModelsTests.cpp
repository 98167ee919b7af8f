/*
 * Checks the display and decoding rules of the control surface's data types. Printer and job state
 * words map to fixed texts only on an exact, case-sensitive match. Pairing codes are split only
 * when they are exactly six characters long. A pairing reply either decodes whole or throws. Error
 * codes and audit outcomes convert to and from their raw strings without loss. Each table row runs
 * under SCOPED_TRACE, so a failing row names its input.
 */
#include <gtest/gtest.h>

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlActivePrintJobSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlErrorCode.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPairingState.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"

namespace zephrin {
namespace {

TEST(MacControlModelsTest, PrinterStatusTextComparesTheExactWord) {
    // "Idle" and the empty string show that matching is case-sensitive and that every unmatched
    // word falls to the same checking text.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"idle", "空闲"},      {"printing", "正在打印"}, {"searching", "正在查找"}, {"offline", "离线"},
        {"paused", "已暂停"},  // a paused queue would otherwise show the checking word for ever
        {"unknown", "正在检查"}, {"Idle", "正在检查"},  {"", "正在检查"},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        MacControlPrinterSummary printer;
        printer.status = status;
        EXPECT_EQ(printer.statusText(), text);
    }
}

TEST(MacControlModelsTest, PrinterSummariesWithAnAbsentAndAnEmptyLastPrintedTimeDiffer) {
    // The last field is the last-printed time, left absent here.
    MacControlPrinterSummary absent{"Q", "D", "M", "idle", "p", "t", "USB", std::nullopt};
    MacControlPrinterSummary empty = absent;
    empty.lastPrintedAt = "";
    // Equality compares the optional itself, so an absent time and an empty one are different
    // values.
    EXPECT_NE(absent, empty);
    // id() is the first field, the queue name.
    EXPECT_EQ(absent.id(), "Q");
}

TEST(MacControlModelsTest, ActiveJobTexts) {
    const std::vector<std::pair<std::int64_t, std::string>> elapsed{
        {59, "59 秒"}, {60, "1 分 0 秒"}, {125, "2 分 5 秒"}, {0, "0 秒"}, {-5, "-5 秒"}};
    for (const auto& [seconds, text] : elapsed) {
        SCOPED_TRACE(seconds);
        MacControlActivePrintJobSummary job{"Q1", "42", "printing", seconds, 1, 1, "j"};
        EXPECT_EQ(job.elapsedText(), text);
    }
    MacControlActivePrintJobSummary job{"Q1", "42", "queued", 0, 1, 1, "j"};
    // The id joins the queue name and the job number with a hyphen: "Q1" and "42" give "Q1-42".
    EXPECT_EQ(job.id(), "Q1-42");
    EXPECT_EQ(job.stateText(), "等待打印");
    job.state = "printing";
    EXPECT_EQ(job.stateText(), "正在打印");
    job.state = "Printing";
    // The capitalised "Printing" matches nothing and gets the generic processing text.
    EXPECT_EQ(job.stateText(), "正在处理");
}

TEST(MacControlModelsTest, DisplayCodeSplitsOnlySixCharacterCodes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"123456", "123 456"}, {"12345", "12345"}, {"1234567", "1234567"}, {"", ""}, {"一二三四五六", "一二三 四五六"}};
    for (const auto& [code, shown] : cases) {
        SCOPED_TRACE(code);
        MacControlPairingState state;
        state.pairingCode = code;
        EXPECT_EQ(state.displayCode(), shown);
    }
}

// The %s at the end of the object is where a test can add extra keys. The unknown "extra" key
// shows that decoding ignores keys it does not know.
constexpr const char* pairingReply = R"({"message":"ok","pairing_code":"123456","pairing_code_expires_at":"2026-01-01T00:00:00Z",
    "pairing_allowed":true,"failed_attempts":2,"locked_until":"","device_count":1,"extra":7,
    "paired_devices":[{"device_id":"d1","device_name":"Phone","client_address":"127.0.0.1","paired_at":"a","last_seen_at":"b"}]%s})";

// Only the first "%s" is replaced. A non-empty tail must start with a comma to keep the JSON
// valid, and an empty tail leaves the object as it is.
std::string reply(const std::string& tail) {
    std::string text = pairingReply;
    return text.replace(text.find("%s"), 2, tail);
}

TEST(MacControlModelsTest, PairingStateDecodesWithTheLoadedFlagDefaultingToTrue) {
    const MacControlPairingState state = MacControlPairingState::decode(reply(""));
    EXPECT_EQ(state.pairingCode, "123456");
    EXPECT_TRUE(state.pairingAllowed);
    EXPECT_EQ(state.failedAttempts, 2);
    ASSERT_EQ(state.pairedDevices.size(), 1u);
    EXPECT_EQ(state.pairedDevices[0], (MacControlPairedDevice{"d1", "Phone", "127.0.0.1", "a", "b"}));
    EXPECT_TRUE(state.pairedDevicesLoaded);
    // A null value counts as absent and keeps the default of true; only an explicit false clears
    // the flag.
    EXPECT_TRUE(MacControlPairingState::decode(reply(R"(,"paired_devices_loaded":null)")).pairedDevicesLoaded);
    EXPECT_FALSE(MacControlPairingState::decode(reply(R"(,"paired_devices_loaded":false)")).pairedDevicesLoaded);
}

TEST(MacControlModelsTest, PairingStateWithAMissingNullOrMistypedRequiredKeyFailsAsAWhole) {
    std::string nullLock = reply("");
    // Each replace length equals the length of the text searched for (17, 29 and 16), so exactly
    // that key and value are swapped.
    nullLock.replace(nullLock.find(R"("locked_until":"")"), 17, R"("locked_until":null)");
    std::string noAddress = reply("");
    noAddress.replace(noAddress.find(R"("client_address":"127.0.0.1",)"), 29, "");
    std::string stringCount = reply("");
    stringCount.replace(stringCount.find(R"("device_count":1)"), 16, R"("device_count":"1")");
    // A bad key inside one nested device, an array at the top level, and truncated JSON all fail
    // the whole decode with the same error type.
    for (const std::string& text : {nullLock, noAddress, stringCount, std::string("[]"), std::string("{")}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(MacControlPairingState::decode(text), JSONDecodingError);
    }
}

TEST(MacControlModelsTest, ErrorCodesAndOutcomesRoundTripTheirExactRawValues) {
    // Every case in the table must come back unchanged from its own raw string.
    for (const MacControlErrorCode code : macControlErrorCodeTable.allCases()) {
        SCOPED_TRACE(std::string(rawValue(code)));
        EXPECT_EQ(macControlErrorCodeFromRawValue(rawValue(code)), code);
    }
    // This upper-case string is not one of the table's raw values, so the lookup gives an empty
    // result.
    EXPECT_FALSE(macControlErrorCodeFromRawValue("MAC-CONTROL-COMMAND-FAILED"));
    EXPECT_EQ(macControlAuditOutcomeFromRawValue("succeeded"), MacControlAuditOutcome::succeeded);
    // Outcome lookup is case-sensitive as well.
    EXPECT_FALSE(macControlAuditOutcomeFromRawValue("Succeeded"));
}

} // namespace
} // namespace zephrin

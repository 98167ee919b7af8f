/*
 * Tests decoding of the health reply and round-tripping of the local printer status reply. The
 * health reply needs only "message"; version and uptime_seconds are optional, a null counts as
 * absent, and other keys are ignored, but a wrong type fails. The printer status reply needs a
 * message and a printers array whose items carry all seven required keys. last_printed_at is
 * optional and is left out when absent.
 */
#include "ZephrinBridgeShared/BridgeHealthResponse.hpp"
#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(BridgeHealthResponseTest, ReadsThreeKeysAndIgnoresTheRest) {
    EXPECT_EQ(BridgeHealthResponse::decode(
                  R"({"message":"ok","version":"1.0","uptime_seconds":42,"capabilities":["x"],"route_schema_version":"3"})"),
              (BridgeHealthResponse{"ok", "1.0", 42}));
    // Absent optional fields decode as nullopt.
    EXPECT_EQ(BridgeHealthResponse::decode(R"({"message":"ok"})"), (BridgeHealthResponse{"ok", std::nullopt, std::nullopt}));
    EXPECT_EQ(BridgeHealthResponse::decode(R"({"message":"ok","version":null})").version, std::nullopt);
    // A missing message, a string uptime, a fractional uptime and a non-object top level each
    // throw.
    for (const char* bad : {R"({"version":"1"})", R"({"message":"ok","uptime_seconds":"5"})", R"({"message":"ok","uptime_seconds":1.5})", "[]"})
        EXPECT_THROW(BridgeHealthResponse::decode(bad), JSONDecodingError) << bad;
}

TEST(BridgeLocalPrinterStatusResponseTest, RoundTripsAndLeavesOutAnAbsentTime) {
    const BridgeLocalPrinterStatusItem item{"Epson_XP", "Epson XP", "XP-8700", "idle", "photo", "inkjet", "usb", std::nullopt};
    BridgeLocalPrinterStatusItem printed = item;
    printed.lastPrintedAt = "2026-12-13T10:00:00Z";
    const BridgeLocalPrinterStatusResponse response{"ok", {item, printed}};

    const std::string text = response.encode();
    EXPECT_EQ(BridgeLocalPrinterStatusResponse::decode(text), response);
    // Seven keys without a time and eight with one: an absent lastPrintedAt is omitted rather than
    // written as null.
    EXPECT_EQ(item.toJSON().size(), 7u);
    EXPECT_EQ(printed.toJSON().size(), 8u);
    EXPECT_NE(item, printed);
    // id() returns the queue name.
    EXPECT_EQ(item.id(), "Epson_XP");
    // An explicit null for last_printed_at also decodes as absent.
    EXPECT_EQ(BridgeLocalPrinterStatusItem::fromJSON(nlohmann::json::parse(R"({"queue_name":"q","display_name":"d",
        "model_name":"m","status":"idle","profile":"p","printer_type":"t","connection_method":"c","last_printed_at":null})")).lastPrintedAt,
              std::nullopt);
}

TEST(BridgeLocalPrinterStatusResponseTest, RequiresMessageAndPrinters) {
    EXPECT_TRUE(BridgeLocalPrinterStatusResponse::decode(R"({"message":"ok","printers":[]})").printers.empty());
    // Each of these fails: a missing printers key, a missing message, printers given as an object,
    // or an item lacking its required keys.
    for (const char* bad : {R"({"message":"ok"})", R"({"printers":[]})", R"({"message":"ok","printers":{}})",
                            R"({"message":"ok","printers":[{"queue_name":"q"}]})"})
        EXPECT_THROW(BridgeLocalPrinterStatusResponse::decode(bad), JSONDecodingError) << bad;
}

} // namespace
} // namespace zephrin

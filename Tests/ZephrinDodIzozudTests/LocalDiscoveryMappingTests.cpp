/*
 * Checks LocalDiscoveryBonjourMapper, which turns a publish request (helper id, printers, port and
 * capabilities) into Bonjour service advertisements. The same file checks the error code mapper,
 * the event name table and request equality. Each test builds the mapper from the production
 * configuration and compares whole TXT records, the service names left after cleaning, truncation
 * and disambiguation, and the reasons given with invalidAdvertisement for blank ids.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryBonjourMapper.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublicationEvent.hpp"

#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using Printer = LocalDiscoveryPrinterIdentity;
using TXT = std::map<std::string, std::string>;

// The service type and version given here reappear as each advertisement's serviceType and as the
// TXT version value.
const LocalDiscoveryConfiguration configuration =
    LocalDiscoveryComposition::productionConfiguration("_zephrin-bridge._tcp", "1.0.0");

// Port 8742 and the production capabilities are fixed here, so the tests vary only the helper id
// and the printers.
LocalDiscoveryPublishRequest request(std::vector<Printer> printers, std::string helperID = "zrhelper-0f0e") {
    return {std::move(helperID), std::move(printers), 8742, LocalDiscoveryComposition::productionCapabilities()};
}

std::vector<std::string> serviceNames(const std::vector<LocalDiscoveryServiceAdvertisement>& advertisements) {
    std::vector<std::string> names;
    for (const auto& advertisement : advertisements) names.push_back(advertisement.serviceName);
    return names;
}

// The reason of the invalidAdvertisement a mapping throws, or "" when it does not throw.
std::string invalidReason(const LocalDiscoveryPublishRequest& input) {
    // Only LocalDiscoveryError is caught. Any other exception escapes and fails the test.
    try {
        LocalDiscoveryBonjourMapper(configuration).advertisements(input);
    } catch (const LocalDiscoveryError& error) {
        EXPECT_EQ(error.code(), LocalDiscoveryError::Code::invalidAdvertisement);
        return error.detail();
    }
    return "";
}

TEST(LocalDiscoveryBonjourMapperTest, WithoutPrintersAdvertisesTheHelperServiceAlone) {
    // The white space around the helper id is trimmed in the TXT record. With no printers, the
    // record has printer_count 0 and no queue key.
    const auto advertisements = LocalDiscoveryBonjourMapper(configuration).advertisements(request({}, "  zrhelper-0f0e\t"));
    ASSERT_EQ(advertisements.size(), 1u);
    EXPECT_EQ(advertisements[0].domain, "local.");
    EXPECT_EQ(advertisements[0].serviceType, "_zephrin-bridge._tcp");
    EXPECT_EQ(advertisements[0].serviceName, "Lumeko助手");
    EXPECT_EQ(advertisements[0].port, 8742);
    EXPECT_EQ(advertisements[0].txtRecord.values, (TXT{
                                                      {"bridge", "1"},
                                                      {"helper_id", "zrhelper-0f0e"},
                                                      {"display", "Lumeko助手"},
                                                      {"model", "Zephrin Mac Helper"},
                                                      {"ty", "Lumeko助手"},
                                                      {"version", "1.0.0"},
                                                      {"discovery_schema", "local-discovery.v1"},
                                                      {"status_schema", "2"},
                                                      {"supports_recoverable_pause", "1"},
                                                      {"auth", "token"},
                                                      {"pairing_endpoint", "1"},
                                                      {"service_role", "helper"},
                                                      {"printer_count", "0"},
                                                  }));
}

TEST(LocalDiscoveryBonjourMapperTest, GivesEveryPrintableQueueItsServiceAndRecord) {
    // The second printer has an empty display and model name. The two capability flags turned off
    // below become "0" in the TXT record.
    LocalDiscoveryPublishRequest input = request({{"Office_Laser", "Office Laser", "HP LaserJet M404"}, {"Photo", "", ""}});
    input.capabilities.supportsRecoverablePause = false;
    input.capabilities.pairingEndpointAvailable = false;
    const auto advertisements = LocalDiscoveryBonjourMapper(configuration).advertisements(input);
    ASSERT_EQ(advertisements.size(), 2u);
    EXPECT_EQ(serviceNames(advertisements), (std::vector<std::string>{"Office Laser", "Photo"}));
    EXPECT_EQ(advertisements[0].txtRecord.values, (TXT{
                                                      {"bridge", "1"},
                                                      {"helper_id", "zrhelper-0f0e"},
                                                      {"queue", "Office_Laser"},
                                                      {"display", "Office Laser"},
                                                      {"model", "HP LaserJet M404"},
                                                      {"ty", "Office Laser"},
                                                      {"version", "1.0.0"},
                                                      {"discovery_schema", "local-discovery.v1"},
                                                      {"status_schema", "2"},
                                                      {"supports_recoverable_pause", "0"},
                                                      {"auth", "token"},
                                                      {"pairing_endpoint", "0"},
                                                      {"service_role", "printer"},
                                                      {"printer_count", "2"},
                                                  }));
    // A printer without display or model name is advertised under its queue name.
    const TXT& photo = advertisements[1].txtRecord.values;
    EXPECT_EQ(photo.at("display"), "Photo");
    EXPECT_EQ(photo.at("ty"), "Photo");
    EXPECT_EQ(photo.at("model"), "Photo");
    // Every printer record carries the total number of printers, not its own position.
    EXPECT_EQ(photo.at("printer_count"), "2");
    // No "pairing" key is added, whatever the capability flags say.
    EXPECT_EQ(photo.count("pairing"), 0u);
}

TEST(LocalDiscoveryBonjourMapperTest, NamesServicesWithinTheirLimitsAndTellsSharedNamesApart) {
    // Each of these characters takes 3 bytes in UTF-8, so 30 of them take 90 bytes. The 63-byte
    // limit keeps 21 whole characters: 21 × 3 = 63.
    const std::string chinese30 = [] {
        std::string text;
        for (int i = 0; i < 30; ++i) text += "打";
        return text;
    }();
    struct Case {
        const char* what;
        std::vector<Printer> printers;
        std::vector<std::string> names;
    };
    // When display names collide, every colliding name gets " (part)", where the part comes from
    // the queue name after its last underscore. Examples: HP_Office gives Office. "Office__" gives
    // Office once its trailing underscores go. "___" is kept whole. A long part is cut to 16
    // letters. Names that still collide stay equal. A shared 70-letter name is cut to 57 bytes, so
    // that 57 plus " (One)" is 63.
    const Case cases[] = {
        {"shared display names get their queue suffix, the first one included",
         {{"HP_Office", "HP LaserJet", ""}, {"HP_Home", "HP LaserJet", ""}, {"Canon_1", "Canon", ""}},
         {"HP LaserJet (Office)", "HP LaserJet (Home)", "Canon"}},
        {"white space differences do not tell names apart",
         {{"a_One", "HP  LaserJet", ""}, {"b_Two", "HP\tLaserJet", ""}},
         {"HP LaserJet (One)", "HP LaserJet (Two)"}},
        {"trailing underscores, underscores only and long last pieces",
         {{"Office__", "Same", ""}, {"___", "Same", ""}, {"x_abcdefghijklmnopqrst", "Same", ""}},
         {"Same (Office)", "Same (___)", "Same (abcdefghijklmnop)"}},
        {"equal names and suffixes stay equal", {{"a_X", "Same", ""}, {"b_X", "Same", ""}}, {"Same (X)", "Same (X)"}},
        {"70 ASCII letters keep 63 bytes", {{"q", std::string(70, 'L'), ""}}, {std::string(63, 'L')}},
        {"30 Chinese characters keep 21 whole ones", {{"q", chinese30, ""}}, {chinese30.substr(0, 63)}},
        {"a shared long name makes room for its suffix",
         {{"a_One", std::string(70, 'L'), ""}, {"b_Two", std::string(70, 'L'), ""}},
         {std::string(57, 'L') + " (One)", std::string(57, 'L') + " (Two)"}},
        {"control characters and edges are cleaned", {{"q", " Office\tLaser\n", ""}}, {"Office Laser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto advertisements = LocalDiscoveryBonjourMapper(configuration).advertisements(request(c.printers));
        EXPECT_EQ(serviceNames(advertisements), c.names);
        // Every service name, with or without its suffix, fits in 63 bytes.
        for (const auto& advertisement : advertisements) EXPECT_LE(advertisement.serviceName.size(), 63u);
    }
}

TEST(LocalDiscoveryBonjourMapperTest, CleansTXTValuesAndCutsThemBetweenCharacters) {
    const std::string emoji = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // one character of 18 bytes
    std::string longDisplay;
    while (longDisplay.size() + emoji.size() <= 250) longDisplay += emoji;   // 234 bytes
    longDisplay += "abcdefghij";                                           // 244 bytes
    longDisplay += emoji;                                                  // 262 bytes: the last character does not fit
    struct Case {
        const char* what;
        Printer printer;
        std::string display;
        std::string model;
    };
    // Control characters, DEL, the no-break space, the ideographic space and the line separator
    // each turn into a space. Runs of spaces collapse to one and the edges are trimmed, so "\r\n"
    // becomes one space. An empty model falls back to the display name, which is why the long case
    // expects the same 244 bytes for both.
    const Case cases[] = {
        {"C0 controls, DEL and Unicode spaces become single spaces",
         {"q", "\x01" "Front\x7f\u00a0Desk\u3000\u2028Printer ", "Model\r\nX"},
         "Front Desk Printer",
         "Model X"},
        {"a long name keeps 255 bytes of whole characters",
         {"q", longDisplay, ""},
         longDisplay.substr(0, 244),
         longDisplay.substr(0, 244)},
        {"invalid UTF-8 becomes replacement characters", {"q", std::string("Bad\xff") + "Name", "M"}, "Bad\uFFFDName", "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto advertisements = LocalDiscoveryBonjourMapper(configuration).advertisements(request({c.printer}));
        ASSERT_EQ(advertisements.size(), 1u);
        const TXT& txt = advertisements[0].txtRecord.values;
        EXPECT_EQ(txt.at("display"), c.display);
        EXPECT_EQ(txt.at("ty"), c.display);
        EXPECT_EQ(txt.at("model"), c.model);
        // The 255-byte limit applies to the display value itself: 244 + 18 = 262 would exceed it,
        // so the whole last character is dropped.
        EXPECT_LE(txt.at("display").size(), 255u);
    }
}

TEST(LocalDiscoveryBonjourMapperTest, RefusesRequestsWithoutHelperOrQueueName) {
    // A helper id that holds only white space counts as missing.
    EXPECT_EQ(invalidReason(request({}, " \t ")), "helper id is required");
    EXPECT_EQ(invalidReason(request({{"Office", "Office", ""}}, "\n")), "helper id is required");
    // A queue name made only of spaces and control characters is blank, and refuses the whole
    // request even though the first printer is valid.
    EXPECT_EQ(invalidReason(request({{"Office", "Office", ""}, {" \x01 ", "Blank", ""}})), "queue name is required");
    // An empty display name is accepted, because it falls back to the queue name.
    EXPECT_EQ(invalidReason(request({{"Office", "", ""}})), "");
}

TEST(LocalDiscoveryContractsTest, ErrorsMapToTheirReasonCodes) {
    const LocalDiscoveryErrorCodeMapper mapper;
    // Each error is wrapped in an exception_ptr, the form the mapper takes.
    const auto reasonOf = [&](auto error) { return std::string(mapper.reasonCode(std::make_exception_ptr(error))); };
    EXPECT_EQ(reasonOf(LocalDiscoveryError::invalidAdvertisement("helper id is required")), "invalid-advertisement");
    EXPECT_EQ(reasonOf(LocalDiscoveryError::txtRecordRejected("Any name")), "txt-record-rejected");
    EXPECT_EQ(reasonOf(LocalDiscoveryError::netServicePublishFailed("Any name", -26)), "net-service-publish-failed");
    // Any exception other than LocalDiscoveryError, a thrown non-exception value such as 42, and a
    // null pointer all map to publication-failed.
    EXPECT_EQ(reasonOf(std::runtime_error("disk full")), "publication-failed");
    EXPECT_EQ(reasonOf(42), "publication-failed");
    EXPECT_EQ(mapper.reasonCode(nullptr), "publication-failed");
    // Errors compare by code and detail, so the same code with another name is unequal.
    EXPECT_EQ(LocalDiscoveryError::txtRecordRejected("A"), LocalDiscoveryError::txtRecordRejected("A"));
    EXPECT_FALSE(LocalDiscoveryError::txtRecordRejected("A") == LocalDiscoveryError::txtRecordRejected("B"));
}

TEST(LocalDiscoveryContractsTest, EventNamesTravelAsTheirTexts) {
    const auto& table = localDiscoveryPublicationEventNameTable;
    EXPECT_EQ(table.fromRawValue("publish_failed"), LocalDiscoveryPublicationEventName::publishFailed);
    EXPECT_EQ(rawValue(LocalDiscoveryPublicationEventName::publishFailed), "publish_failed");
    // Only the exact snake_case text reads back. The camelCase form, other casing, the empty
    // string and a partial name all give nullopt.
    for (const char* text : {"publishFailed", "PUBLISH_FAILED", "", "failed"}) EXPECT_EQ(table.fromRawValue(text), std::nullopt) << text;
}

// Requests compare printer by printer in order, field by field, so swapping two printers or
// changing one model name makes them unequal.
TEST(LocalDiscoveryContractsTest, RequestsDifferByPrinterOrderAndEveryName) {
    const LocalDiscoveryPublishRequest base = request({{"A", "A", "m"}, {"B", "B", "m"}});
    LocalDiscoveryPublishRequest reordered = base;
    std::swap(reordered.printers[0], reordered.printers[1]);
    LocalDiscoveryPublishRequest otherModel = base;
    otherModel.printers[1].modelName = "n";
    EXPECT_EQ(base, request({{"A", "A", "m"}, {"B", "B", "m"}}));
    EXPECT_NE(base, reordered);
    EXPECT_NE(base, otherModel);
}

} // namespace
} // namespace zephrin

/*
 * Tests the ticket-strategy profile: its compiled fallback, JSON decoding, lookup by driver
 * family, and strict validation of stored entries. A lookup for a family with no entry borrows the
 * "fallback" entry, or the built-in fallback strategy if that is missing too. It stamps the
 * requested family on the result and records a diagnostic on every miss. The fixture clears the
 * shared diagnostics store around each test.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketStrategyCatalog.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
namespace Diagnostics = PrintQualityProfileResourceDiagnostics;

class PrintQualityTicketStrategyCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { Diagnostics::removeAllFailures(); }
    void TearDown() override { Diagnostics::removeAllFailures(); }
};

TEST_F(PrintQualityTicketStrategyCatalogTest, CompiledProfileHasAStrategyForEveryFamily) {
    struct Case {
        PrintQualityDriverFamily family;
        const char* strategyID;
        const char* mappingSource;
    };
    // Both the epsonEPIJ and genericCUPS strategies use the generic-cups mapping source, and no
    // compiled strategy has fixed assignments.
    const std::vector<Case> cases{
        {PrintQualityDriverFamily::epsonEPIJ, "epson-epij-photo-v1", "generic-cups"},
        {PrintQualityDriverFamily::genericCUPS, "generic-cups-photo-v1", "generic-cups"},
        {PrintQualityDriverFamily::fallback, "fallback-ipp-photo-v1", "fallback"},
    };
    for (const Case& c : cases) {
        // Checked both on the compiled profile and through the catalog, which the test expects to
        // give the same strategy.
        const PrintQualityTicketStrategy expected{c.family, c.strategyID, c.mappingSource, {}};
        EXPECT_EQ(PrintQualityTicketStrategyProfile::fallback().strategy(c.family), expected);
        EXPECT_EQ(PrintQualityTicketStrategyCatalog::strategy(c.family), expected);
    }
    EXPECT_EQ(PrintQualityTicketStrategyCatalog::borderlessPageSizeNotFoundFallbackReason(), "borderless-page-size-not-found");
    EXPECT_TRUE(Diagnostics::recentFailures().empty());
}

TEST_F(PrintQualityTicketStrategyCatalogTest, MissingFamilyBorrowsTheFallbackEntryAndIsRecordedEveryTime) {
    // "laser" is not a family, yet decoding accepts it. genericCUPS has no entry, so its lookup
    // borrows the fallback entry.
    const auto profile = PrintQualityTicketStrategyProfile::decode(R"({
        "schemaVersion": 7, "fallbackReasons": {"borderlessPageSizeNotFound": "no-edge-to-edge"},
        "strategies": {"fallback": {"strategyID": "basic-v2", "mappingSource": "ipp",
                                    "fixedAssignments": [{"key": "print-color-mode", "value": "color"}]},
                       "laser": {"strategyID": "laser-v1", "mappingSource": "ipp", "fixedAssignments": []}}})");
    EXPECT_EQ(profile.schemaVersion, 7);
    EXPECT_EQ(profile.fallbackReasons.borderlessPageSizeNotFound, "no-edge-to-edge");
    // The borrowed strategy carries the requested family, not fallback.
    const PrintQualityTicketStrategy expected{PrintQualityDriverFamily::genericCUPS, "basic-v2", "ipp", {{"print-color-mode", "color"}}};
    EXPECT_EQ(profile.strategy(PrintQualityDriverFamily::genericCUPS), expected);
    // Repeating the lookup records the miss again, so two records appear.
    EXPECT_EQ(profile.strategy(PrintQualityDriverFamily::genericCUPS), expected);
    // A family with its own entry records nothing.
    EXPECT_EQ(profile.strategy(PrintQualityDriverFamily::fallback).strategyID, "basic-v2");
    EXPECT_EQ(Diagnostics::recentFailures(),
              (std::vector<std::string>{"Missing ticket strategy for generic-cups", "Missing ticket strategy for generic-cups"}));
}

TEST_F(PrintQualityTicketStrategyCatalogTest, NoFallbackEntryYieldsTheBuiltInStrategy) {
    const auto profile = PrintQualityTicketStrategyProfile::decode(
        R"({"schemaVersion": 1, "fallbackReasons": {"borderlessPageSizeNotFound": "x"}, "strategies": {}})");
    // With no fallback entry, the built-in strategy is returned, stamped with the requested
    // family, and one record is made.
    const PrintQualityTicketStrategy expected{PrintQualityDriverFamily::epsonEPIJ, "fallback-ipp-photo-v1", "fallback", {}};
    EXPECT_EQ(profile.strategy(PrintQualityDriverFamily::epsonEPIJ), expected);
    EXPECT_EQ(Diagnostics::recentFailures(), (std::vector<std::string>{"Missing fallback ticket strategy"}));
}

TEST_F(PrintQualityTicketStrategyCatalogTest, EveryStoredEntryMustBeWellFormed) {
    // Each must fail to decode: an entry of an unknown family without fixedAssignments, an
    // assignment without a value, a numeric mappingSource, a string in place of an entry, and an
    // array in place of the strategies object.
    for (const char* strategies : {
             R"({"laser": {"strategyID": "laser-v1", "mappingSource": "ipp"}})",
             R"({"fallback": {"strategyID": "s", "mappingSource": "m", "fixedAssignments": [{"key": "k"}]}})",
             R"({"fallback": {"strategyID": "s", "mappingSource": 1, "fixedAssignments": []}})",
             R"({"fallback": "fallback-ipp-photo-v1"})",
             R"([])",
         }) {
        const std::string json = std::string(R"({"schemaVersion": 1, "fallbackReasons": {"borderlessPageSizeNotFound": "x"}, "strategies": )") +
                                 strategies + "}";
        EXPECT_THROW(PrintQualityTicketStrategyProfile::decode(json), JSONDecodingError) << strategies;
    }
}

} // namespace
} // namespace zephrin

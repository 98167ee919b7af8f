/*
 * Tests loading the JSON profiles from a bundle folder, recording load failures, and finding the
 * bundle folder itself. A load first looks in the PrintQualityProfiles subfolder, then at the top
 * level. Any failure yields the compiled-in fallback profile and exactly one diagnostic record.
 * The diagnostics store is process-wide, so the fixture clears it before and after each test, and
 * each test gets a fresh temporary bundle.
 */
#include "ZephrinBridgeCore/PrintQualityControl/BridgeCoreResourceBundle.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileLoader.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketStrategyCatalog.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
namespace fs = std::filesystem;
namespace Diagnostics = PrintQualityProfileResourceDiagnostics;
using testing::TemporaryDirectory;

// The smallest profile that decodes; "%s" marks where strategiesWithReason puts the reason text.
constexpr std::string_view strategiesJSON = R"({"schemaVersion": 3, "fallbackReasons": {"borderlessPageSizeNotFound": "%s"},
  "strategies": {"fallback": {"strategyID": "s", "mappingSource": "m", "fixedAssignments": []}}})";

std::string strategiesWithReason(const std::string& reason) {
    std::string json(strategiesJSON);
    // The template holds exactly one "%s", so find always succeeds here.
    json.replace(json.find("%s"), 2, reason);
    return json;
}

class PrintQualityProfileResourceTest : public ::testing::Test {
protected:
    // Cleared on both ends so records from other tests cannot leak into the size and content
    // checks.
    void SetUp() override { Diagnostics::removeAllFailures(); }
    void TearDown() override { Diagnostics::removeAllFailures(); }

    PrintQualityTicketStrategyProfile loadStrategies() const {
        return PrintQualityTicketStrategyProfile::load(BundlePrintQualityProfileResourceProvider(bundle.path()));
    }

    TemporaryDirectory bundle;
};

TEST_F(PrintQualityProfileResourceTest, SubfolderFileWinsOverTheTopLevelFile) {
    bundle.write("ticket-strategies.json", strategiesWithReason("top-level"));
    EXPECT_EQ(loadStrategies().fallbackReasons.borderlessPageSizeNotFound, "top-level");
    // Once both files exist, the subfolder file is read and the top-level one is ignored.
    bundle.write("PrintQualityProfiles/ticket-strategies.json", strategiesWithReason("subfolder"));
    EXPECT_EQ(loadStrategies().fallbackReasons.borderlessPageSizeNotFound, "subfolder");
    EXPECT_TRUE(Diagnostics::recentFailures().empty());
}

TEST_F(PrintQualityProfileResourceTest, MissingFileRaisesItsMissingDescription) {
    const BundlePrintQualityProfileResourceProvider provider(bundle.path());
    try {
        // data throws for a missing file instead of returning nothing. The message names the
        // subfolder path.
        provider.data(PrintQualityProfileResource::driverFamilyMenuDictionary);
        FAIL() << "an empty bundle has no profile";
    } catch (const PrintQualityProfileResourceError& error) {
        EXPECT_EQ(error.code(), PrintQualityProfileResourceError::Code::missing);
        EXPECT_STREQ(error.what(), "Missing PrintQualityProfiles/driver-family-menu-dictionary.json");
    }
}

TEST_F(PrintQualityProfileResourceTest, EveryFailureFallsBackWholeAndIsRecorded) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // none: no file at all
        std::string expectedRecord;           // exact, or the prefix of an "Invalid " record
    };
    // A missing file is recorded with its subfolder path. Broken contents are recorded as
    // "Invalid" with the bare file name, then the decoder's detail. Only the missing-field details
    // are checked in full.
    const std::vector<Case> cases{
        {"missing file", std::nullopt, "Missing PrintQualityProfiles/ticket-strategies.json"},
        {"empty file", "", "Invalid ticket-strategies.json: "},
        {"not JSON", "{\"schemaVersion\": 1,", "Invalid ticket-strategies.json: "},
        {"an array", "[]", "Invalid ticket-strategies.json: "},
        {"no schema version", R"({"fallbackReasons": {"borderlessPageSizeNotFound": "x"}, "strategies": {}})",
         "Invalid ticket-strategies.json: \"schemaVersion\": missing"},
        {"no fallback reasons", R"({"schemaVersion": 1, "strategies": {}})", "Invalid ticket-strategies.json: \"fallbackReasons\": missing"},
        {"fractional schema version", R"({"schemaVersion": 1.5, "fallbackReasons": {"borderlessPageSizeNotFound": "x"}, "strategies": {}})",
         "Invalid ticket-strategies.json: "},
    };
    for (const Case& c : cases) {
        TemporaryDirectory folder;
        if (c.contents) folder.write("PrintQualityProfiles/ticket-strategies.json", *c.contents);
        Diagnostics::removeAllFailures();
        const auto profile = PrintQualityTicketStrategyProfile::load(BundlePrintQualityProfileResourceProvider(folder.path()));
        // The whole profile is the fallback: no field of a broken file survives.
        EXPECT_EQ(profile, PrintQualityTicketStrategyProfile::fallback()) << c.name;
        const auto failures = Diagnostics::recentFailures();
        ASSERT_EQ(failures.size(), 1u) << c.name;
        if (c.contents) EXPECT_TRUE(failures[0].starts_with(c.expectedRecord)) << c.name << ": " << failures[0];
        else EXPECT_EQ(failures[0], c.expectedRecord);
    }
}

TEST_F(PrintQualityProfileResourceTest, UnreadableFileInTheSubfolderIsInvalidAndDoesNotFallThroughToTheTopLevel) {
    // A directory in place of the file makes the read fail as "Invalid". The valid top-level file
    // is then not consulted.
    fs::create_directories(bundle.path() / "PrintQualityProfiles" / "ticket-strategies.json");
    bundle.write("ticket-strategies.json", strategiesWithReason("top-level"));
    EXPECT_EQ(loadStrategies(), PrintQualityTicketStrategyProfile::fallback());
    const auto failures = Diagnostics::recentFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("Invalid ticket-strategies.json: ")) << failures[0];
}

TEST_F(PrintQualityProfileResourceTest, DiagnosticsKeepTheLastEightInOrder) {
    // Ten records are made; only the last eight remain, oldest first.
    for (int i = 0; i < 10; ++i) Diagnostics::record("failure " + std::to_string(i));
    const std::vector<std::string> expected{"failure 2", "failure 3", "failure 4", "failure 5",
                                            "failure 6", "failure 7", "failure 8", "failure 9"};
    EXPECT_EQ(Diagnostics::recentFailures(), expected);
    Diagnostics::removeAllFailures();
    EXPECT_TRUE(Diagnostics::recentFailures().empty());
}

TEST(BridgeCoreResourceBundleTest, CandidatesEndWithTheModuleSourceResources) {
    TemporaryDirectory root;
    ResourceSearchContext context;
    // The bundle name is the executable's file name plus "_ZephrinBridgeCore.bundle". It is tried
    // beside the executable, in the resource directory and in the current directory, and finally
    // the source tree's Resources folder is tried.
    context.executablePath = root.path() / "bin" / "ZephrinDodIzozud";
    context.resourceDirectory = root.path() / "share";
    context.currentDirectory = root.path() / "work";
    const auto candidates = BridgeCoreResourceBundle::candidateDirectories(context);
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], root.path() / "bin" / "ZephrinDodIzozud_ZephrinBridgeCore.bundle");
    EXPECT_EQ(candidates[1], root.path() / "share" / "ZephrinDodIzozud_ZephrinBridgeCore.bundle");
    EXPECT_EQ(candidates[2], root.path() / "work" / "ZephrinDodIzozud_ZephrinBridgeCore.bundle");
    EXPECT_EQ(candidates[3], fs::path(ZEPHRIN_PROJECT_SOURCE_DIR) / "Sources" / "ZephrinBridgeCore" / "Resources");
}

TEST(BridgeCoreResourceBundleTest, LocatesTheFirstFolderOrNamesEveryCandidate) {
    TemporaryDirectory root;
    const std::vector<fs::path> candidates{root.path() / "first", root.path() / "second", root.path() / "third"};
    // locate skips a candidate that is a regular file and takes the first one that is a directory.
    root.write("first", "a file, not a bundle");
    fs::create_directories(root.path() / "third");
    EXPECT_EQ(BridgeCoreResourceBundle::locate(candidates), root.path() / "third");
    fs::create_directories(root.path() / "second");
    EXPECT_EQ(BridgeCoreResourceBundle::locate(candidates), root.path() / "second");

    const std::vector<fs::path> absent{root.path() / "a", root.path() / "b"};
    try {
        BridgeCoreResourceBundle::locate(absent);
        FAIL() << "no candidate exists";
    } catch (const BridgeCoreResourceBundleError& error) {
        EXPECT_EQ(error.code(), BridgeCoreResourceBundleError::Code::notFound);
        // The message lists every candidate, joined by " or ".
        EXPECT_EQ(std::string(error.what()),
                  "could not load resource bundle: from " + absent[0].string() + " or " + absent[1].string());
    }
}

TEST_F(PrintQualityProfileResourceTest, StartUpLoadFindsTheShippedProfilesAndTheyEqualTheCompiledOnes) {
    // Loads the profiles of the running process from the shared bundle, which must be found under
    // the shipped name.
    ASSERT_NO_THROW(PrintQualityProfileLoader::loadProcessProfiles());
    EXPECT_EQ(BridgeCoreResourceBundle::shared().filename(), "ZephrinDodIzozud_ZephrinBridgeCore.bundle");
    // Decode the shipped files again: the process profiles may have been loaded by an earlier test.
    const BundlePrintQualityProfileResourceProvider shipped(BridgeCoreResourceBundle::shared());
    // The shipped JSON must decode to exactly the compiled fallbacks, which keeps the two in step.
    EXPECT_EQ(DriverFamilyMenuProfile::load(shipped), DriverFamilyMenuProfile::fallback());
    EXPECT_EQ(PrintQualityTicketStrategyProfile::load(shipped), PrintQualityTicketStrategyProfile::fallback());
    EXPECT_TRUE(Diagnostics::recentFailures().empty());
    EXPECT_EQ(DriverFamilyMenuDictionary::profile(), DriverFamilyMenuProfile::fallback());
    EXPECT_EQ(PrintQualityTicketStrategyCatalog::profile(), PrintQualityTicketStrategyProfile::fallback());
}

} // namespace
} // namespace zephrin

/*
 * Tests how bridge resources are found and how the runtime defaults file is read.
 * BridgeResourceLocator builds candidate folders from a ResourceSearchContext: the executable's
 * folder, the resource directory and the current directory, each joined with the bundle name, then
 * the Resources folder beside the source file. The first candidate with a match wins.
 * BridgeRuntimeDefaults::load uses the first candidate that holds bridge-runtime-defaults.json and
 * stops there even if that file is damaged. decode validates each field, and loadOrExit turns a
 * load failure into exit code 1 with a one-line message.
 */
#include "ZephrinBridgeShared/BridgeResourceError.hpp"
#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// The bundle name appended to each folder in the context to form a candidate.
constexpr std::string_view bundle = "ZephrinDodIzozud_ZephrinBridgeShared.bundle";

// A complete, valid set of defaults; the decoding tests change one field at a time from this
// baseline.
nlohmann::json validDefaults() {
    return {{"schemaVersion", 1},         {"serviceLabel", "org.example.bridge"}, {"menuLabel", "org.example.menu"},
            {"version", "2.3.4"},         {"defaultPort", 8080},                  {"healthPath", "/health"},
            {"guideURL", "https://example.invalid/guide"}, {"maxVisiblePrinters", 5},
            {"maxRequestBodyBytes", 1024}, {"localHTTPServerRequestTimeoutMilliseconds", 1000},
            {"maxCopiesPerJob", 9},        {"bonjourServiceType", "_example._tcp"}};
}

// Places every search folder under one temporary root so a test can create files in any of them.
// argumentZero is relative and is resolved against currentDirectory.
ResourceSearchContext contextIn(const TemporaryDirectory& root) {
    ResourceSearchContext context;
    context.executablePath = root.path() / "bin" / "program";
    context.argumentZero = fs::path("bin/program");
    context.resourceDirectory = root.path() / "share";
    context.currentDirectory = root.path() / "work";
    return context;
}

TEST(BridgeResourceLocatorTest, CandidatesFollowTheFixedOrderWithoutRepeats) {
    TemporaryDirectory root;
    ResourceSearchContext context = contextIn(root);
    // Resolved from work/, "../bin/./program" names bin/program again, so its folder must not add
    // a second candidate.
    context.argumentZero = fs::path("../bin/./program");  // relative to work/: the executable's folder again
    // The source path contributes the Resources folder beside its own folder,
    // "/src/Shared/Resources", without the bundle name and always last.
    const auto candidates = BridgeResourceLocator::candidateDirectories(bundle, "/src/Shared/Loader.cpp", context);
    const std::vector<fs::path> expected{root.path() / "bin" / bundle, root.path() / "share" / bundle,
                                         root.path() / "work" / bundle, "/src/Shared/Resources"};
    EXPECT_EQ(candidates, expected);
}

TEST(BridgeResourceLocatorTest, FirstExistingFileWinsAndSubdirectoryIsPreferredOnlyWithinOneCandidate) {
    TemporaryDirectory root;
    const ResourceSearchContext context = contextIn(root);
    const fs::path source = root.path() / "src" / "Loader.cpp";
    // At first only the share candidate holds the file, and only inside its Profiles subfolder.
    root.write(fs::path("share") / bundle / "Profiles" / "p.json", "{}");
    root.write(fs::path("work") / bundle / "p.json", "{}");
    // The Profiles copy in share wins over the plain copy in work, because share comes earlier in
    // the candidate order.
    EXPECT_EQ(BridgeResourceLocator::url("p", "json", bundle, "Profiles", source, context),
              root.path() / "share" / bundle / "Profiles" / "p.json");
    root.write(fs::path("bin") / bundle / "p.json", "{}");
    // Once the earlier bin candidate has p.json at its top level, it beats share's Profiles copy;
    // the subfolder is preferred only within a single candidate.
    EXPECT_EQ(BridgeResourceLocator::url("p", "json", bundle, "Profiles", source, context), root.path() / "bin" / bundle / "p.json");
    EXPECT_EQ(BridgeResourceLocator::url("absent", "json", bundle, std::nullopt, source, context), std::nullopt);
    root.write("src/Resources/q.json", "{}");
    // The Resources folder beside the source file is the last resort and is searched only after
    // every bundle candidate misses.
    EXPECT_EQ(BridgeResourceLocator::url("q", "json", bundle, std::nullopt, source, context), root.path() / "src" / "Resources" / "q.json");
}

// A program at .../lib/ZephrinDodIzozud/<program> maps to .../share/ZephrinDodIzozud. Any other
// layout, or no executable path at all, gives the fallback passed in.
TEST(BridgeResourceLocatorTest, AProgramInstalledUnderLibFindsItsResourcesUnderShare) {
    struct Case { std::optional<fs::path> executable; fs::path expected; };
    const std::vector<Case> cases{
        {fs::path("/home/u/.local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu"), "/home/u/.local/share/ZephrinDodIzozud"},
        {fs::path("/opt/z/lib/ZephrinDodIzozud/ZephrinDodIzozud"), "/opt/z/share/ZephrinDodIzozud"},
        {fs::path("/build/Sources/ZephrinDodIzozud/ZephrinDodIzozud"), "/usr/local/share/ZephrinDodIzozud"},
        {fs::path("/usr/lib/other/ZephrinDodIzozud"), "/usr/local/share/ZephrinDodIzozud"},
        {std::nullopt, "/usr/local/share/ZephrinDodIzozud"},
    };
    for (const Case& c : cases) {
        // value_or supplies printable text for the trace when there is no executable path.
        SCOPED_TRACE(c.executable.value_or("none"));
        EXPECT_EQ(ResourceSearchContext::installedResourceDirectory(c.executable, "/usr/local/share/ZephrinDodIzozud"), c.expected);
    }
}

TEST(BridgeResourceLocatorTest, TheBundleDirectoryIsTheFirstCandidateThatExists) {
    TemporaryDirectory root;
    const ResourceSearchContext context = contextIn(root);
    const fs::path source = root.path() / "src" / "Loader.cpp";
    // None of the candidate folders exists yet, so there is no bundle directory.
    EXPECT_EQ(BridgeResourceLocator::bundleDirectory(bundle, source, context), std::nullopt);
    root.write("src/Resources/icon.png", "x");
    // A candidate counts as soon as it exists, so the source Resources folder is returned while it
    // is the only one.
    EXPECT_EQ(BridgeResourceLocator::bundleDirectory(bundle, source, context), root.path() / "src" / "Resources");
    root.write(fs::path("share") / bundle / "icon.png", "x");
    // The share candidate precedes the source one, so it takes over once it is created.
    EXPECT_EQ(BridgeResourceLocator::bundleDirectory(bundle, source, context), root.path() / "share" / bundle);
}

TEST(BridgeRuntimeDefaultsTest, LoadsTheFirstFileFoundAndNeverFallsBackPastADamagedOne) {
    TemporaryDirectory root;
    const std::vector<fs::path> candidates{root.path() / "first", root.path() / "second"};
    root.write("second/bridge-runtime-defaults.json", validDefaults().dump());
    // The first candidate folder does not exist yet, so the file in the second one is loaded.
    EXPECT_EQ(BridgeRuntimeDefaults::load(candidates).version, "2.3.4");

    // Now the first candidate holds text that is not valid JSON.
    root.write("first/bridge-runtime-defaults.json", "{ damaged");
    try {
        BridgeRuntimeDefaults::load(candidates);
        FAIL() << "a damaged first file must stop the search";
    } catch (const BridgeResourceError& error) {
        // The error is invalid rather than not-found, and its message names the first folder,
        // which shows the second was never tried.
        EXPECT_EQ(error.code(), BridgeResourceError::Code::invalid);
        EXPECT_NE(std::string(error.what()).find((root.path() / "first").string()), std::string::npos);
    }
    // No candidate holds the file, so load throws.
    EXPECT_THROW(BridgeRuntimeDefaults::load({root.path() / "none"}), BridgeResourceError);
}

TEST(BridgeRuntimeDefaultsTest, DecodingRejectsMissingNullMistypedAndOutOfRangeValues) {
    struct Case { const char* name; nlohmann::json patch; bool decodes; };
    const std::vector<Case> cases{
        {"extra keys are ignored", {{"extra", "x"}}, true},
        {"port 65535", {{"defaultPort", 65535}}, true},
        {"port 65536", {{"defaultPort", 65536}}, false},
        {"negative port", {{"defaultPort", -1}}, false},
        {"null version", {{"version", nullptr}}, false},
        {"number as text", {{"serviceLabel", 5}}, false},
        {"fractional limit", {{"maxCopiesPerJob", 9.5}}, false},
        {"guide with a space", {{"guideURL", "https://example.invalid/a guide"}}, false},
        {"empty guide", {{"guideURL", ""}}, false},
        {"file guide", {{"guideURL", "file:///usr/share/doc/guide.html"}}, true},
    };
    for (const Case& c : cases) {
        nlohmann::json json = validDefaults();
        // update replaces or adds top-level keys, so each case differs from validDefaults in
        // exactly one field.
        json.update(c.patch);
        // Taken together, the cases show the port accepts 65535 but rejects 65536 and -1, integers
        // reject fractions, and strings reject numbers. They also show the guide URL must be
        // non-empty and free of spaces, while a file URL is accepted.
        if (c.decodes) EXPECT_NO_THROW(BridgeRuntimeDefaults::decode(json.dump())) << c.name;
        else EXPECT_THROW(BridgeRuntimeDefaults::decode(json.dump()), JSONDecodingError) << c.name;
    }
    nlohmann::json withoutSchema = validDefaults();
    withoutSchema.erase("schemaVersion");
    // schemaVersion is required like every other field, and a top-level array is not an object.
    EXPECT_THROW(BridgeRuntimeDefaults::decode(withoutSchema.dump()), JSONDecodingError);
    EXPECT_THROW(BridgeRuntimeDefaults::decode("[]"), JSONDecodingError);
}

TEST(BridgeRuntimeDefaultsTest, HealthURLWritesThePortPlainlyAndThePathUnchanged) {
    BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::decode(validDefaults().dump());
    // 1024 checks that the port is written as plain digits with no grouping separator.
    defaults.defaultPort = 1024;
    defaults.healthPath = "/v1/Health?x=1";
    EXPECT_EQ(defaults.defaultHealthURL(), "http://127.0.0.1:1024/v1/Health?x=1");
    defaults.defaultPort = 7;
    defaults.healthPath = "/health";
    EXPECT_EQ(defaults.defaultHealthURL(), "http://127.0.0.1:7/health");
    defaults.healthPath = "/bad path";
    // A path containing a space cannot form a valid URL, so defaultHealthURL throws
    // BridgeResourceError.
    EXPECT_THROW(defaults.defaultHealthURL(), BridgeResourceError);
}

TEST(BridgeRuntimeDefaultsTest, ShippedDefaultsBesideTheProgramLoad) {
    const BridgeRuntimeDefaults& defaults = BridgeRuntimeDefaults::shared();
    // shared() returns the same object on every call.
    EXPECT_EQ(&defaults, &BridgeRuntimeDefaults::shared());
    EXPECT_LE(defaults.maxCopiesPerJob, 9);
    // The body limit must be at least 65 MiB, that is 64 MiB plus 1 MiB.
    EXPECT_GE(defaults.maxRequestBodyBytes, 64LL * 1024 * 1024 + 1024 * 1024);
    EXPECT_TRUE(defaults.bonjourServiceType.starts_with("_") && defaults.bonjourServiceType.ends_with("._tcp"));
    EXPECT_NO_THROW(defaults.defaultHealthURL());
}

TEST(BridgeRuntimeDefaultsDeathTest, AMissingOrDamagedFileEndsTheProgramWithOneLineNamingIt) {
    TemporaryDirectory root;
    const std::vector<fs::path> none{root.path() / "empty"};
    // EXPECT_EXIT runs the call in a child process and matches the message as a regular expression
    // against its standard error.
    EXPECT_EXIT(loadOrExit([&] { return BridgeRuntimeDefaults::load(none); }), ::testing::ExitedWithCode(1),
                "failed: bridge-runtime-defaults.json: not found");
    // The file exists but lacks every field except schemaVersion, so decoding reports
    // "serviceLabel" as the first missing key.
    root.write("bad/bridge-runtime-defaults.json", R"({"schemaVersion":1})");
    const std::vector<fs::path> bad{root.path() / "bad"};
    EXPECT_EXIT(loadOrExit([&] { return BridgeRuntimeDefaults::load(bad); }), ::testing::ExitedWithCode(1),
                "bridge-runtime-defaults.json: \"serviceLabel\": missing");
}

} // namespace
} // namespace zephrin

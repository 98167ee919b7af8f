/*
 * Tests loading the driver-family menu profile from JSON. The shipped resource must decode to
 * exactly the compiled fallback. A missing or mistyped required value must reject the whole file
 * in favour of that fallback, with one recorded failure. Optional and unknown content must be
 * tolerated, and a valid file must replace the compiled values used by the dictionary and the
 * capability interpreter. Loads go through a temporary bundle folder and the process-wide failure
 * diagnostics.
 */
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuProfile.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "PrintQualityFixtures.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Reads the JSON shipped in the source tree, so these tests follow whatever the resource currently
// holds.
json shippedProfile() {
    const fs::path path = fs::path(ZEPHRIN_PROJECT_SOURCE_DIR) / "Sources/ZephrinBridgeCore/Resources/PrintQualityProfiles" /
                          "driver-family-menu-dictionary.json";
    return json::parse(testing::readFile(path));
}

// Loads text through a real bundle folder and returns the profile with the failures it recorded.
std::pair<DriverFamilyMenuProfile, std::vector<std::string>> loadThroughBundle(const std::string& text) {
    // The folder exists only for this call, and the profile is fully loaded before it is removed.
    testing::TemporaryDirectory bundle;
    bundle.write("PrintQualityProfiles/driver-family-menu-dictionary.json", text);
    // The diagnostics are shared across the process, so older failures are cleared first. This
    // load's failures are copied, then cleared again so nothing leaks into the next test.
    PrintQualityProfileResourceDiagnostics::removeAllFailures();
    DriverFamilyMenuProfile profile = DriverFamilyMenuProfile::load(BundlePrintQualityProfileResourceProvider(bundle.path()));
    auto failures = PrintQualityProfileResourceDiagnostics::recentFailures();
    PrintQualityProfileResourceDiagnostics::removeAllFailures();
    return {std::move(profile), std::move(failures)};
}

TEST(DriverFamilyMenuProfileTest, ShippedFileDecodesToTheCompiledProfile) {
    // Keeps the resource and the compiled fallback in step: editing one without the other fails
    // here.
    EXPECT_EQ(DriverFamilyMenuProfile::decode(shippedProfile().dump()), DriverFamilyMenuProfile::fallback());
}

TEST(DriverFamilyMenuProfileTest, AnyMissingOrMistypedRequiredValueRejectsTheWholeFile) {
    struct Case {
        std::string name;
        json::json_pointer pointer;
        std::optional<json> replacement;  // none: remove the key
    };
    std::vector<Case> cases;
    // Every top-level key is required, and removing each one is its own case.
    for (const char* key : {"schemaVersion", "pageSizeCandidates", "paperSizeMenuDefinitions", "fuzzyPageSizeNeedles", "borderlessSuffixes",
                            "borderlessMarkers", "borderlessLabelSuffix", "pageSizeMappingReasons", "fallbackMediaValues",
                            "borderlessPaperTypes", "resolutionCandidates", "genericQualityAssignments", "mediaTypeValues", "controls",
                            "epsonPhotoRules"})
        cases.push_back({std::string("without ") + key, json::json_pointer("/" + std::string(key)), std::nullopt});
    // Each of the eight controls is required on its own.
    for (const char* control : {"paperSize", "paperType", "printQuality", "fitMode", "paperOrientation", "borderless", "colorStyle", "enhancement"})
        cases.push_back({std::string("without control ") + control, json::json_pointer("/controls/" + std::string(control)), std::nullopt});
    cases.push_back({"control without isUserAdjustable", json::json_pointer("/controls/fitMode/isUserAdjustable"), std::nullopt});
    cases.push_back({"choice without isRecommended", json::json_pointer("/controls/printQuality/choices/0/isRecommended"), std::nullopt});
    // Beyond missing keys, these cases cover a null where text is required and wrong JSON types:
    // text for a number or a list, a number in a string list, and an array for a string.
    cases.push_back({"null label suffix", json::json_pointer("/borderlessLabelSuffix"), json(nullptr)});
    cases.push_back({"schema version as text", json::json_pointer("/schemaVersion"), json("1")});
    cases.push_back({"candidate list as text", json::json_pointer("/pageSizeCandidates/a4"), json("A4")});
    cases.push_back({"marker as number", json::json_pointer("/borderlessMarkers/1"), json(7)});
    cases.push_back({"assignment without value", json::json_pointer("/genericQualityAssignments/best/1/value"), std::nullopt});
    cases.push_back({"media rule without key", json::json_pointer("/epsonPhotoRules/mediaCandidateRules/0/key"), std::nullopt});
    cases.push_back({"menu entry without label", json::json_pointer("/paperSizeMenuDefinitions/2/fallbackLabel"), std::nullopt});
    cases.push_back({"quality rule key as array", json::json_pointer("/epsonPhotoRules/qualityCandidateRuleKey"), json::array()});

    for (const Case& c : cases) {
        json profile = shippedProfile();
        profile["borderlessLabelSuffix"] = " (edge to edge)";  // shows whether anything of the file was kept
        // Replacements are written through the JSON pointer. A removal erases the pointer's last
        // token from its parent, which works because every removed path here ends in an object
        // key.
        if (c.replacement) profile[c.pointer] = *c.replacement;
        else profile[c.pointer.parent_pointer()].erase(c.pointer.back());
        const auto [loaded, failures] = loadThroughBundle(profile.dump());
        EXPECT_EQ(loaded, DriverFamilyMenuProfile::fallback()) << c.name;
        // A rejected file records exactly one failure, named by this prefix.
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_TRUE(failures[0].starts_with("Invalid driver-family-menu-dictionary.json: ")) << c.name << ": " << failures[0];
    }
}

TEST(DriverFamilyMenuProfileTest, OptionalDefaultsUnknownKeysAndDuplicateTypesAreAccepted) {
    json profile = shippedProfile();
    // A control's defaultValue may be missing or null.
    profile["controls"]["fitMode"].erase("defaultValue");
    profile["controls"]["paperOrientation"]["defaultValue"] = nullptr;
    // Unknown keys are ignored at the top level and inside controls, choices, rules and reason
    // maps.
    profile["extra"] = {{"anything", 1}};
    profile["controls"]["extra"] = "ignored";
    profile["controls"]["borderless"]["choices"][0]["extra"] = true;
    profile["epsonPhotoRules"]["fixedRules"][0]["extra"] = json::array();
    profile["pageSizeMappingReasons"]["extra"] = 0;
    // A repeated paper type is accepted and collapses, so the list equals the fallback's list.
    profile["borderlessPaperTypes"] = {"glossy", "matte", "glossy"};
    // The schema version is read and kept, not checked against a supported value.
    profile["schemaVersion"] = 7;

    const auto [loaded, failures] = loadThroughBundle(profile.dump());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(loaded.schemaVersion, 7);
    EXPECT_EQ(loaded.controls.fitMode.defaultValue, std::nullopt);
    EXPECT_EQ(loaded.controls.paperOrientation.defaultValue, std::nullopt);
    EXPECT_EQ(loaded.borderlessPaperTypes, DriverFamilyMenuProfile::fallback().borderlessPaperTypes);
    // Without a default the control starts at its first choice.
    EXPECT_EQ(loaded.controls.fitMode.control().defaultValue, "fill");
    EXPECT_EQ(loaded.controls.paperOrientation.control().defaultValue, "auto");
}

TEST(DriverFamilyMenuProfileTest, AValidFileReplacesEveryCompiledValue) {
    json profile = shippedProfile();
    // An empty menu list and a single new marker show that file values replace the compiled ones
    // rather than merge with them.
    profile["paperSizeMenuDefinitions"] = json::array();
    profile["borderlessMarkers"] = {"randlos"};
    const auto [loaded, failures] = loadThroughBundle(profile.dump());
    ASSERT_TRUE(failures.empty());

    // The loaded profile is passed explicitly, so the interpreter uses it instead of the compiled
    // values.
    const auto capability = PrintQualityCapabilityInterpreter::interpret(testing::escprArtisanOptions(), "cups-ppd-options", loaded);
    EXPECT_EQ(capability.controlsSchema.control("paperSize"), nullptr);   // no menu sizes: never offered
    EXPECT_EQ(capability.controlsSchema.control("borderless"), nullptr);  // "Borderless" is no marker any more
    // Replacement markers still match in any case.
    EXPECT_TRUE(DriverFamilyMenuDictionary::pageSizeValueLooksBorderless("A4 RANDLOS", loaded));
    EXPECT_FALSE(DriverFamilyMenuDictionary::pageSizeValueLooksBorderless("A4.Borderless", loaded));
}

} // namespace
} // namespace zephrin

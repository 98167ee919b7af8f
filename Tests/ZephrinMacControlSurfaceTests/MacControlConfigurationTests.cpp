/*
 * Tests how MacControlConfiguration::live derives local addresses, folders and the unit file path
 * from runtime defaults, a home folder and an environment lookup, and how locateGuide then picks
 * the guide from a ResourceSearchContext. Also tests how MacControlEndpointBuilder joins a base
 * address, a path and query items into one percent-encoded URL. Environments come from
 * environmentOf, so no real variable is read.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEndpointBuilder.hpp"

namespace zephrin {
namespace {

BridgeRuntimeDefaults defaults() {
    BridgeRuntimeDefaults values;
    values.serviceLabel = "org.example.bridge";
    values.version = "2.3.4";
    values.defaultPort = 47311;
    values.healthPath = "/health";
    values.guideURL = "file:///opt/guide.html";
    // The negative count is kept to show that live passes it on unchecked.
    values.maxVisiblePrinters = -3;
    return values;
}

EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    // The map is captured by value so the lookup outlives the argument; a name missing from it
    // gives no value, as an unset variable would.
    return [values](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(MacControlConfigurationTest, LiveDerivesAddressesUnitAndFoldersFromTheDefaultsAndTheHomeFolder) {
    // A home path with a space and non-ASCII characters shows the derived paths are joined as they
    // are, not escaped.
    const std::filesystem::path home = "/home/张 三";
    const MacControlConfiguration configuration = MacControlConfiguration::live(defaults(), home, environmentOf({}));
    EXPECT_EQ(configuration.bridgeLabel, "org.example.bridge");
    EXPECT_EQ(configuration.bridgeVersion, "2.3.4");
    EXPECT_EQ(configuration.maxVisiblePrinters, -3);   // passed on; the reducer decides
    EXPECT_EQ(configuration.defaultHealthURL.toString(), "http://127.0.0.1:47311/health");
    EXPECT_EQ(configuration.defaultLocalPrintersURL.toString(), "http://127.0.0.1:47311/local-control/printers");
    EXPECT_EQ(configuration.guideURL.toString(), "file:///opt/guide.html");
    EXPECT_EQ(configuration.appSupportPath, home / ".local/share/ZephrinDodIzozud");
    EXPECT_EQ(configuration.controlPanelAppURL, home / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudControl");
    EXPECT_EQ(configuration.launchAgentPlistURL, home / ".config/systemd/user/org.example.bridge.service");
}

// The guide opens from where the programs' resources are: beside a program run from its build
// folder, else in the installed resource folder, and only without either at the defaults' address.
TEST(MacControlConfigurationTest, TheGuideIsFoundWhereTheProgramsResourcesAre) {
    testing::TemporaryDirectory root;
    const std::filesystem::path buildProgram = root.path() / "build/Sources/ZephrinDodIzozudControl/ZephrinDodIzozudControl";
    const std::filesystem::path buildGuide = root.write("build/Sources/ZephrinDodIzozudControl/guide.html", "<html></html>");
    const std::filesystem::path installedProgram = root.path() / "home/.local/lib/ZephrinDodIzozud/ZephrinDodIzozudControl";
    const std::filesystem::path installedGuide = root.write("home/.local/share/ZephrinDodIzozud/guide.html", "<html></html>");
    const std::filesystem::path bare = root.path() / "elsewhere/ZephrinDodIzozudControl";
    struct Case {
        std::string name;
        std::filesystem::path program;
        QUrl guide;
    };
    const std::vector<Case> cases{
        {"build folder", buildProgram, QUrl::fromLocalFile(QString::fromStdString(buildGuide.string()))},
        {"installed", installedProgram, QUrl::fromLocalFile(QString::fromStdString(installedGuide.string()))},
        {"nowhere", bare, QUrl("file:///opt/guide.html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceSearchContext context;
        context.executablePath = c.program;
        context.argumentZero = c.program;
        // The fallback prefix folder does not exist, so the installed case can only succeed
        // through the folder derived from the program's own path, which must lead from
        // .local/lib/ZephrinDodIzozud to .local/share/ZephrinDodIzozud.
        context.resourceDirectory = ResourceSearchContext::installedResourceDirectory(c.program, root.path() / "no-prefix/share");
        context.currentDirectory = root.path();
        // Each case gets a fresh configuration so a guide found in an earlier case cannot carry
        // over; its home folder plays no part in the search.
        MacControlConfiguration configuration = MacControlConfiguration::live(defaults(), "/home/user", environmentOf({}));
        configuration.locateGuide(context);
        EXPECT_EQ(configuration.guideURL, c.guide);
    }
}

TEST(MacControlConfigurationTest, LiveFollowsAbsoluteXDGFoldersAndIgnoresRelativeOnes) {
    // An absolute XDG_DATA_HOME takes the place of ~/.local/share and an absolute XDG_CONFIG_HOME
    // the place of ~/.config.
    const auto absolute = MacControlConfiguration::live(
        defaults(), "/home/a", environmentOf({{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}}));
    EXPECT_EQ(absolute.appSupportPath, "/data/ZephrinDodIzozud");
    EXPECT_EQ(absolute.launchAgentPlistURL, "/config/systemd/user/org.example.bridge.service");
    const auto relative = MacControlConfiguration::live(
        defaults(), "/home/a", environmentOf({{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}}));
    // Relative values are ignored and the home-based folders are used, as if the variables were
    // unset.
    EXPECT_EQ(relative.appSupportPath, "/home/a/.local/share/ZephrinDodIzozud");
    EXPECT_EQ(relative.launchAgentPlistURL, "/home/a/.config/systemd/user/org.example.bridge.service");
}

TEST(MacControlEndpointBuilderTest, KeepsSchemeHostAndPortAndReplacesPathAndQuery) {
    // The base's /health path and probe=1 query must be dropped from every result.
    const QUrl health("http://127.0.0.1:47311/health?probe=1");
    struct Case {
        std::string path;
        std::vector<MacControlEndpointBuilder::QueryItem> items;
        std::string expected;
    };
    // A space becomes %20 and non-ASCII text is UTF-8 percent-encoded. The characters +, & and =
    // are encoded so they cannot be read as separators, and an empty value keeps its "=".
    const std::vector<Case> cases{
        {"/local-control/pairing/status", {}, "http://127.0.0.1:47311/local-control/pairing/status"},
        {"/local-control/pairing/status", {{"load_devices", "1"}}, "http://127.0.0.1:47311/local-control/pairing/status?load_devices=1"},
        {"/x", {{"queue", "Office Printer"}}, "http://127.0.0.1:47311/x?queue=Office%20Printer"},
        {"/x", {{"queue", "打印机"}}, "http://127.0.0.1:47311/x?queue=%E6%89%93%E5%8D%B0%E6%9C%BA"},
        {"/x", {{"queue", "a+b&c=d"}}, "http://127.0.0.1:47311/x?queue=a%2Bb%26c%3Dd"},
        {"/x", {{"deviceID", ""}}, "http://127.0.0.1:47311/x?deviceID="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto url = MacControlEndpointBuilder::url(health, c.path, c.items);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toEncoded().toStdString(), c.expected);
    }
}

TEST(MacControlEndpointBuilderTest, AnEncodedValueDecodesBackToTheSameText) {
    const auto url = MacControlEndpointBuilder::url(QUrl("http://127.0.0.1:1/health"), "/x", {{"queue", "Büro 2+1 打印"}});
    ASSERT_TRUE(url);
    // Decoding the query gives back the exact text, plus sign and non-ASCII letters included.
    EXPECT_EQ(QUrlQuery(*url).queryItemValue("queue", QUrl::FullyDecoded).toStdString(), "Büro 2+1 打印");
}

TEST(MacControlEndpointBuilderTest, AnInvalidOrRelativeBaseGivesNoAddress) {
    // An empty URL and a path with no scheme or host both give no value.
    EXPECT_FALSE(MacControlEndpointBuilder::url(QUrl(), "/x", {}));
    EXPECT_FALSE(MacControlEndpointBuilder::url(QUrl("/health"), "/x", {}));
}

} // namespace
} // namespace zephrin

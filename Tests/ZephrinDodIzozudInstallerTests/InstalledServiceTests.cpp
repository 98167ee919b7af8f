#include <csignal>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "Support/BridgeServiceProcess.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"
#include "ZephrinMacControlSurface/InputAdapter/MacControlDataLoading.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;

const fs::path buildDirectory = ZEPHRIN_BUILD_DIR;
const std::vector<std::string> programNames{"ZephrinDodIzozud", "ZephrinDodIzozudControl", "ZephrinDodIzozudMenu", "ZephrinDodIzozudInstaller"};

std::string readText(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// The whole road of a user's installation from this build: the installer's copy of the install
// script lays the system out in a temporary home and has systemd (a fake that records its calls)
// start the units, the installed service program answers its health route with the installed
// resources, and the installed uninstall script stops the units and takes everything away but the
// service's own data.
TEST(InstalledServiceTest, TheInstalledServiceAnswersFromTheInstalledResourcesAndUninstallLeavesOnlyItsData) {
    // The window tests of this program need the widget kind; whichever test comes first makes it.
    testing::ensureWidgetApplication();
    testing::PrivateCupsd::shared();
    testing::FakePrograms programs;
    testing::addFakeSystemctl(programs);
    testing::TemporaryDirectory root;
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    const std::vector<std::string> environment{"HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")), "LANG=C.UTF-8",
                                               "CUPS_SERVER=" + std::string(std::getenv("CUPS_SERVER"))};
    const auto run = [&](const fs::path& script) {
        std::vector<std::string> command{"-i"};
        command.insert(command.end(), environment.begin(), environment.end());
        command.push_back(script.string());
        return runChildProcess("/usr/bin/env", command, 300);
    };

    const ChildProcessOutcome installed = run(buildDirectory / "Sources/ZephrinDodIzozudInstaller/scripts/install-bridge");
    ASSERT_EQ(installed.exitStatus, 0) << installed.standardError;
    EXPECT_EQ(testing::systemctlCalls(programs),
              (std::vector<std::string>{"--user show-environment", "--user daemon-reload", "--user restart org.zephrin.dodizozud.service",
                                        "--user restart org.zephrin.dodizozud.menu.service"}));
    const fs::path lib = home / ".local/lib/ZephrinDodIzozud";
    for (const std::string& name : programNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runChildProcess("cmp", {"-s", (lib / name).string(), (buildDirectory / "Sources" / name / name).string()}, 60).exitStatus, 0);
        EXPECT_EQ(fs::status(lib / name).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
    const fs::path share = home / ".local/share/ZephrinDodIzozud";
    const fs::path helper = buildDirectory / "Sources/ZephrinDodIzozud/ZephrinPWGRasterRenderHelper";
    EXPECT_EQ(runChildProcess("cmp", {"-s", (lib / "ZephrinPWGRasterRenderHelper").string(), helper.string()}, 60).exitStatus, 0);
    for (const fs::path& file : {lib / "ZephrinPWGRasterRenderHelper", share / "guide.html", lib / "scripts/uninstall-bridge", lib / "scripts/install-bridge",
                                 home / ".local/share/applications/ZephrinDodIzozudControl.desktop",
                                 home / ".local/share/applications/ZephrinDodIzozudInstaller.desktop",
                                 home / ".config/systemd/user/org.zephrin.dodizozud.service"}) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // What the installer checks is what the install script leaves.
    const fs::path defaults = share / std::string(BridgeRuntimeDefaults::bundleName) / "bridge-runtime-defaults.json";
    {
        const BridgeRuntimeDefaults installedDefaults = BridgeRuntimeDefaults::load({defaults.parent_path()});
        const MacControlConfiguration configuration =
            MacControlConfiguration::live(installedDefaults, home, [](std::string_view) { return std::optional<std::string>(); });
        EXPECT_TRUE(InstallerInstallation::live(configuration, installedDefaults, home, std::nullopt, lib).missingComponents().empty());
    }

    // A version only the installed resources carry shows where the service read them from.
    const std::string text = std::regex_replace(readText(defaults), std::regex(R"("version"\s*:\s*"[^"]*")"), R"("version": "9.9.9-installed")");
    std::ofstream(defaults) << text;

    // Port 0 has the system pick a free port, named by the service's listening line: a port picked
    // ahead would be free only until another program's connection took it.
    std::vector<std::string> arguments{"-i"};
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.insert(arguments.end(), {(lib / "ZephrinDodIzozud").string(), "--port", "0"});
    testing::BridgeServiceProcess service("/usr/bin/env", arguments, root.path() / "service");
    service.awaitBanner();
    std::optional<MacControlHTTPReply> reply;
    MacControlNetworkDataLoader loader;
    bool done = false;
    loader.load({QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(service.port())), "GET", 5}, [&](auto outcome) {
        if (outcome.hasValue()) reply = outcome.value();
        done = true;
    });
    testing::runEventLoopUntil([&] { return done; });
    service.kill(SIGTERM);
    ASSERT_TRUE(reply) << service.standardOutput() << service.standardError();
    EXPECT_EQ(reply->statusCode, 200);
    const std::string body = reply->body.toStdString();
    EXPECT_NE(body.find(R"("message":"ok")"), std::string::npos) << body;
    EXPECT_NE(body.find("9.9.9-installed"), std::string::npos) << body;

    fs::remove(programs.file("calls"));
    const ChildProcessOutcome removed = run(lib / "scripts/uninstall-bridge");
    ASSERT_EQ(removed.exitStatus, 0) << removed.standardError;
    EXPECT_EQ(testing::systemctlCalls(programs),
              (std::vector<std::string>{"--user show-environment", "--user stop org.zephrin.dodizozud.service",
                                        "--user stop org.zephrin.dodizozud.menu.service", "--user daemon-reload"}));
    for (const fs::path& gone : {home / ".local/lib", home / ".config/systemd", home / ".local/share/applications",
                                 share / "scripts", share / "guide.html"}) {
        SCOPED_TRACE(gone.string());
        EXPECT_FALSE(fs::exists(gone));
    }
    // Only what the service wrote of its own stays, in its data and state folders.
    for (auto entry = fs::recursive_directory_iterator(home); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string relative = entry->path().lexically_relative(home).string();
        SCOPED_TRACE(relative);
        EXPECT_TRUE(relative == ".local" || relative.starts_with(".local/share") || relative.starts_with(".local/state"));
        EXPECT_EQ(relative.find(".bundle"), std::string::npos);
    }
}

} // namespace
} // namespace zephrin

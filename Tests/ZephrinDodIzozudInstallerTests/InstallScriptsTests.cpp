#include <algorithm>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <QUrl>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryDirectory;

const fs::path projectDirectory = ZEPHRIN_PROJECT_SOURCE_DIR;
const std::vector<std::string> programNames{"ZephrinDodIzozud", "ZephrinDodIzozudControl", "ZephrinDodIzozudMenu", "ZephrinDodIzozudInstaller"};

// Every path below root (files, folders and links), relative to it.
std::set<std::string> pathsBelow(const fs::path& root) {
    std::set<std::string> paths;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry)
        paths.insert(entry->path().lexically_relative(root).string());
    return paths;
}

std::string readText(const fs::path& path) {
    std::ifstream input(path);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// The install and uninstall scripts over a build folder of stand-in programs (so the layout, the
// manifest and the units are checked without building anything), run in a temporary home with a
// fake systemctl first on PATH.
class InstallScriptsTest : public ::testing::Test {
protected:
    InstallScriptsTest() {
        testing::addFakeSystemctl(programs);
        build.write("CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + (build.path() / "source").string() + "\n");
        build.write("source/docs/guide.html", "<html>guide</html>");
        for (const std::string& name : programNames) {
            const fs::path program = build.write("Sources/" + name + "/" + name, "#!/bin/sh\nexit 0\n");
            fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
            fs::create_directories(build.path() / "Sources" / name / std::string(BridgeRuntimeDefaults::bundleName));
            fs::copy(projectDirectory / "Sources/ZephrinBridgeShared/Resources", build.path() / "Sources" / name / std::string(BridgeRuntimeDefaults::bundleName));
        }
        build.write("Sources/ZephrinDodIzozud/ZephrinPWGRasterRender.so", "render module");
        for (const std::string name : {"ZephrinDodIzozudControl", "ZephrinDodIzozudMenu"})
            build.write("Sources/" + name + "/ZephrinDodIzozud_" + name + ".bundle/app-icon.png", "png");
        for (const std::string script : {"install-bridge", "uninstall-bridge"}) {
            const fs::path copy = build.path() / "Sources/ZephrinDodIzozudInstaller/scripts" / script;
            fs::create_directories(copy.parent_path());
            fs::copy_file(projectDirectory / "scripts" / script, copy);
        }
        home = root.path() / "用户 a";
        fs::create_directories(home);
        answerUserSystemd(false);
    }

    void answerUserSystemd(bool runs) const { testing::answerSystemctl(programs, "show-environment", runs ? 0 : 1); }

    // Runs a script with only HOME, PATH and LANG from the test (no XDG folders, no display).
    ChildProcessOutcome run(const fs::path& script, std::vector<std::string> arguments = {}) const {
        std::vector<std::string> command{"-i", "HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")), "LANG=C.UTF-8",
                                         script.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runChildProcess("/usr/bin/env", command, 120);
    }
    ChildProcessOutcome install() const { return run(build.path() / "Sources/ZephrinDodIzozudInstaller/scripts/install-bridge"); }
    ChildProcessOutcome uninstall(std::vector<std::string> arguments = {}) const {
        return run(home / ".local/share/ZephrinDodIzozud/scripts/uninstall-bridge", std::move(arguments));
    }
    InstallerInstallation installation() const {
        BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::load({projectDirectory / "Sources/ZephrinBridgeShared/Resources"});
        const MacControlConfiguration configuration =
            MacControlConfiguration::live(defaults, home, [](std::string_view) { return std::optional<std::string>(); });
        return InstallerInstallation::live(configuration, defaults, home, std::nullopt, "/nowhere");
    }

    testing::FakePrograms programs;
    TemporaryDirectory build;
    TemporaryDirectory root;
    fs::path home;
};

TEST_F(InstallScriptsTest, InstallLaysOutTheSystemListsEverythingItCreatedAndUninstallRemovesIt) {
    const ChildProcessOutcome installed = install();
    ASSERT_EQ(installed.exitStatus, 0) << installed.standardError;
    EXPECT_NE(installed.standardOutput.find("本机没有运行中的用户级 systemd"), std::string::npos) << installed.standardOutput;

    const fs::path lib = home / ".local/lib/ZephrinDodIzozud";
    const fs::path share = home / ".local/share/ZephrinDodIzozud";
    for (const std::string& name : programNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::status(lib / name).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
    for (const fs::path& file : {lib / "ZephrinPWGRasterRender.so", lib / "scripts/install-bridge", lib / "scripts/uninstall-bridge", share / "scripts/uninstall-bridge",
                                 share / "guide.html", share / "ZephrinDodIzozud_ZephrinDodIzozudControl.bundle/app-icon.png",
                                 share / "ZephrinDodIzozud_ZephrinDodIzozudMenu.bundle/app-icon.png"}) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // The installed defaults open the installed guide.
    const BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::load({share / std::string(BridgeRuntimeDefaults::bundleName)});
    EXPECT_EQ(QUrl(QString::fromStdString(defaults.guideURL)).toLocalFile().toStdString(), (share / "guide.html").string());

    const std::string control = readText(home / ".local/share/applications/ZephrinDodIzozudControl.desktop");
    EXPECT_NE(control.find("\nName=Lumeko助手\n"), std::string::npos);
    EXPECT_NE(control.find("\nExec=\"" + (lib / "ZephrinDodIzozudControl").string() + "\"\n"), std::string::npos);
    EXPECT_NE(readText(home / ".local/share/applications/ZephrinDodIzozudInstaller.desktop").find("\nName=Lumeko助手安装器\n"), std::string::npos);
    const fs::path units = home / ".config/systemd/user";
    EXPECT_NE(readText(units / "org.zephrin.dodizozud.service").find("ExecStart=%h/.local/lib/ZephrinDodIzozud/ZephrinDodIzozud\n"),
              std::string::npos);
    EXPECT_EQ(fs::read_symlink(units / "default.target.wants/org.zephrin.dodizozud.service"), units / "org.zephrin.dodizozud.service");
    const std::string menuUnit = readText(units / "org.zephrin.dodizozud.menu.service");
    for (const std::string line : {"PartOf=graphical-session.target", "WantedBy=graphical-session.target", "Restart=on-failure"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(menuUnit.find("\n" + line + "\n"), std::string::npos);
    }
    // What the installer checks is what the install script leaves.
    EXPECT_TRUE(installation().missingComponents().empty());
    EXPECT_EQ(testing::systemctlCalls(programs), std::vector<std::string>{"--user show-environment"});

    // The manifest lists exactly what is new in the home folder.
    std::set<std::string> listed;
    for (const std::string& line : testing::readLines(lib / "install-manifest")) {
        ASSERT_TRUE(listed.insert(fs::path(line).lexically_relative(home).string()).second) << "listed twice: " << line;
    }
    std::set<std::string> present = pathsBelow(home);
    present.erase(".local/lib/ZephrinDodIzozud/install-manifest");
    EXPECT_EQ(present, listed);

    // Installing again replaces the files and lists each once.
    ASSERT_EQ(install().exitStatus, 0);
    EXPECT_EQ(testing::readLines(lib / "install-manifest").size(), listed.size());

    const ChildProcessOutcome removed = uninstall();
    ASSERT_EQ(removed.exitStatus, 0) << removed.standardError;
    EXPECT_TRUE(pathsBelow(home).empty()) << ::testing::PrintToString(pathsBelow(home));
}

TEST_F(InstallScriptsTest, TheServicesDataStaysUnlessAPurgeIsAskedFor) {
    ASSERT_EQ(install().exitStatus, 0);
    const fs::path data = home / ".local/share/ZephrinDodIzozud";
    TemporaryDirectory outside;
    const fs::path stranger = outside.write("keep-me", "x");
    std::ofstream(home / ".local/lib/ZephrinDodIzozud/install-manifest", std::ios::app) << stranger.string() << "\n"
                                                                                        << home.string() << "/../escape\n";
    std::ofstream(data / "paired-devices.json") << "{}";
    fs::create_directories(data / "jobs/job-1");
    std::ofstream(data / "jobs/job-1/record.json") << "{}";
    fs::create_directories(home / ".local/state/ZephrinDodIzozud");
    std::ofstream(home / ".local/state/ZephrinDodIzozud/menu-app.debug.log") << "line";

    ASSERT_EQ(uninstall().exitStatus, 0);
    EXPECT_TRUE(fs::exists(stranger));   // a manifest line outside the install folders is never followed
    std::set<std::string> kept = pathsBelow(home);
    const std::set<std::string> expected{".local", ".local/share", ".local/share/ZephrinDodIzozud",
                                         ".local/share/ZephrinDodIzozud/paired-devices.json", ".local/share/ZephrinDodIzozud/jobs",
                                         ".local/share/ZephrinDodIzozud/jobs/job-1", ".local/share/ZephrinDodIzozud/jobs/job-1/record.json",
                                         ".local/state", ".local/state/ZephrinDodIzozud", ".local/state/ZephrinDodIzozud/menu-app.debug.log"};
    EXPECT_EQ(kept, expected);

    ASSERT_EQ(install().exitStatus, 0);
    const ChildProcessOutcome purged = uninstall({"--purge"});
    ASSERT_EQ(purged.exitStatus, 0) << purged.standardError;
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(home / ".local/state/ZephrinDodIzozud"));
}

TEST_F(InstallScriptsTest, WithAUserSystemdTheUnitsAreStartedAndStopped) {
    answerUserSystemd(true);
    const ChildProcessOutcome installed = install();
    ASSERT_EQ(installed.exitStatus, 0) << installed.standardError;
    EXPECT_EQ(installed.standardOutput, "已安装并启动Lumeko助手。\n");
    EXPECT_EQ(testing::systemctlCalls(programs),
              (std::vector<std::string>{"--user show-environment", "--user daemon-reload", "--user restart org.zephrin.dodizozud.service",
                                        "--user restart org.zephrin.dodizozud.menu.service"}));
    fs::remove(programs.file("calls"));
    testing::answerSystemctl(programs, "stop", 5);   // not loaded: already stopped
    const ChildProcessOutcome removed = uninstall();
    ASSERT_EQ(removed.exitStatus, 0) << removed.standardError;
    EXPECT_EQ(removed.standardError, "");
    EXPECT_EQ(testing::systemctlCalls(programs),
              (std::vector<std::string>{"--user show-environment", "--user stop org.zephrin.dodizozud.service",
                                        "--user stop org.zephrin.dodizozud.menu.service", "--user daemon-reload"}));
}

TEST_F(InstallScriptsTest, AStartThatFailsIsReportedOnStandardError) {
    answerUserSystemd(true);
    testing::answerSystemctl(programs, "restart", 1, "Failed to restart");
    const ChildProcessOutcome installed = install();
    EXPECT_EQ(installed.exitStatus, 1);
    EXPECT_NE(installed.standardError.find("无法启动Lumeko助手的后台服务。"), std::string::npos) << installed.standardError;
    // What it did lay out is listed, so an uninstall still removes it.
    ASSERT_EQ(uninstall().exitStatus, 0);
    EXPECT_TRUE(pathsBelow(home).empty());
}

// The installed installer runs the installed copy of the script, with no build folder anywhere: it
// writes the units, menu entries and copies again from the installed programs and resources.
TEST_F(InstallScriptsTest, TheInstalledCopyRepairsTheInstallationFromTheInstalledFiles) {
    ASSERT_EQ(install().exitStatus, 0);
    const fs::path lib = home / ".local/lib/ZephrinDodIzozud";
    const fs::path units = home / ".config/systemd/user";
    const std::set<std::string> installed = pathsBelow(home);
    const std::vector<std::string> manifest = testing::readLines(lib / "install-manifest");
    fs::remove_all(build.path());
    for (const fs::path& lost : {units / "org.zephrin.dodizozud.menu.service", units / "graphical-session.target.wants",
                                 home / ".local/share/applications/ZephrinDodIzozudControl.desktop",
                                 home / ".local/share/ZephrinDodIzozud/scripts/uninstall-bridge"})
        fs::remove_all(lost);
    ASSERT_FALSE(installation().missingComponents().empty());

    const ChildProcessOutcome repaired = run(lib / "scripts/install-bridge");
    ASSERT_EQ(repaired.exitStatus, 0) << repaired.standardError;
    EXPECT_TRUE(installation().missingComponents().empty());
    EXPECT_EQ(pathsBelow(home), installed);
    EXPECT_EQ(testing::readLines(lib / "install-manifest"), manifest);
    const BridgeRuntimeDefaults defaults =
        BridgeRuntimeDefaults::load({home / ".local/share/ZephrinDodIzozud" / std::string(BridgeRuntimeDefaults::bundleName)});
    EXPECT_EQ(QUrl(QString::fromStdString(defaults.guideURL)).toLocalFile().toStdString(),
              (home / ".local/share/ZephrinDodIzozud/guide.html").string());

    // A program that is gone cannot be repaired from here: the script says so and changes nothing.
    fs::remove(lib / "ZephrinDodIzozudMenu");
    const std::set<std::string> before = pathsBelow(home);
    const ChildProcessOutcome broken = run(lib / "scripts/install-bridge");
    EXPECT_EQ(broken.exitStatus, 1);
    EXPECT_NE(broken.standardError.find("ZephrinDodIzozudMenu，请重新下载Lumeko助手。"), std::string::npos) << broken.standardError;
    EXPECT_EQ(pathsBelow(home), before);

    ASSERT_EQ(uninstall().exitStatus, 0);
    EXPECT_TRUE(pathsBelow(home).empty()) << ::testing::PrintToString(pathsBelow(home));
}

TEST_F(InstallScriptsTest, AMissingProgramStopsTheInstallBeforeAnythingChanges) {
    fs::remove(build.path() / "Sources/ZephrinDodIzozudMenu/ZephrinDodIzozudMenu");
    const ChildProcessOutcome installed = install();
    EXPECT_EQ(installed.exitStatus, 1);
    EXPECT_NE(installed.standardError.find("ZephrinDodIzozudMenu"), std::string::npos) << installed.standardError;
    EXPECT_TRUE(pathsBelow(home).empty());
}

} // namespace
} // namespace zephrin

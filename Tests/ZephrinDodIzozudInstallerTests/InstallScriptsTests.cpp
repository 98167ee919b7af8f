/*
 * Checks the install, uninstall and set-up shell scripts end to end, and checks that the
 * installer's C++ code agrees with what the scripts leave behind. Each test's fixture constructor
 * lays out a build folder with shell-script programs, shared resources, icon bundles and the
 * project's own scripts. It also makes a home folder whose name has a space and non-ASCII text,
 * and makes the systemctl on PATH report that no user manager runs. run() starts a script under
 * env -i with only HOME, PATH and LANG. Tests then compare the tree under home, the install
 * manifest, the generated units and desktop entries, and the recorded systemctl calls with exact
 * expectations.
 */
#include <algorithm>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinDodIzozudInstaller/InstallerCommand.hpp"
#include "ZephrinDodIzozudInstaller/InstallerError.hpp"
#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"
#include "ZephrinDodIzozudInstaller/InstallerWindowController.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// The source tree comes from a compile-time definition; the real scripts and shared resources are
// taken from it.
const fs::path projectDirectory = ZEPHRIN_PROJECT_SOURCE_DIR;
// Each name is both a folder under Sources and the program file inside it, and each must end up
// executable in the installed lib folder.
const std::vector<std::string> programNames{"ZephrinDodIzozud", "ZephrinDodIzozudControl", "ZephrinDodIzozudMenu", "ZephrinDodIzozudInstaller"};

// Every path below root (files, folders and links), relative to it.
std::set<std::string> pathsBelow(const fs::path& root) {
    // Paths are relative and sorted, for example ".local/lib/ZephrinDodIzozud"; the set is empty
    // when root holds nothing. The default iterator does not descend into linked folders, but the
    // links themselves are listed.
    std::set<std::string> paths;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry)
        paths.insert(entry->path().lexically_relative(root).string());
    return paths;
}

std::string readText(const fs::path& path) {
    // A file that cannot be opened yields an empty string, so the find checks on it then fail
    // instead of throwing.
    std::ifstream input(path);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// The install and uninstall scripts over a build folder of stand-in programs (so the layout, the
// manifest and the units are checked without building anything), run in a temporary home with a
// fake systemctl first on PATH.
class InstallScriptsTest : public ::testing::Test {
protected:
    // The steps run in this order: the systemctl shim is added first, then the CMake cache is
    // written recording build/source as the source folder, and only then is the guide written
    // under that folder.
    InstallScriptsTest() {
        testing::addFakeSystemctl(programs);
        build.write("CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + (build.path() / "source").string() + "\n");
        build.write("source/docs/guide.html", "<html>guide</html>");
        for (const std::string& name : programNames) {
            const fs::path program = build.write("Sources/" + name + "/" + name, "#!/bin/sh\nexit 0\n");
            // Mode 744 gives the owner execute rights, which the layout test then expects to
            // survive the copy.
            fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
            fs::create_directories(build.path() / "Sources" / name / std::string(BridgeRuntimeDefaults::bundleName));
            // Each program gets its own copy of the shared resources in a folder named by
            // BridgeRuntimeDefaults::bundleName.
            fs::copy(projectDirectory / "Sources/ZephrinBridgeShared/Resources", build.path() / "Sources" / name / std::string(BridgeRuntimeDefaults::bundleName));
        }
        // Only the service folder carries the raster helper, and the layout test expects it in
        // lib.
        const fs::path helper = build.write("Sources/ZephrinDodIzozud/ZephrinPWGRasterRenderHelper", "#!/bin/sh\nexit 0\n");
        fs::permissions(helper, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        // Only Control and Menu get icon bundles; these are the two bundles expected under share.
        for (const std::string name : {"ZephrinDodIzozudControl", "ZephrinDodIzozudMenu"})
            build.write("Sources/" + name + "/ZephrinDodIzozud_" + name + ".bundle/app-icon.png", "png");
        // The real project scripts are copied into the installer's folder, the place from which
        // install() runs them.
        for (const std::string script : {"install-bridge", "uninstall-bridge"}) {
            const fs::path copy = build.path() / "Sources/ZephrinDodIzozudInstaller/scripts" / script;
            fs::create_directories(copy.parent_path());
            fs::copy_file(projectDirectory / "scripts" / script, copy);
        }
        // The space and non-ASCII characters in the home name make any unquoted path in a script
        // fail.
        home = root.path() / "用户 a";
        fs::create_directories(home);
        // By default show-environment exits 1, which the scripts treat as no running user systemd.
        answerUserSystemd(false);
    }

    // Exit status 0 means a user manager runs; 1 means none does.
    void answerUserSystemd(bool runs) const { testing::answerSystemctl(programs, "show-environment", runs ? 0 : 1); }

    // Runs a script with only HOME, PATH and LANG from the test (no XDG folders, no display).
    ChildProcessOutcome run(const fs::path& script, std::vector<std::string> arguments = {}) const {
        // env -i clears the environment. PATH is passed through so the systemctl and other helpers
        // earlier on PATH are still found, and no XDG variables are set.
        std::vector<std::string> command{"-i", "HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")), "LANG=C.UTF-8",
                                         script.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runChildProcess("/usr/bin/env", command, 120);
    }
    // install() runs the copy in the build folder, while uninstall() runs the copy the install
    // placed in lib/scripts.
    ChildProcessOutcome install() const { return run(build.path() / "Sources/ZephrinDodIzozudInstaller/scripts/install-bridge"); }
    ChildProcessOutcome uninstall(std::vector<std::string> arguments = {}) const {
        return run(home / ".local/lib/ZephrinDodIzozud/scripts/uninstall-bridge", std::move(arguments));
    }
    InstallerInstallation installation() const {
        // The installation is built from the source tree's resources. Its environment lookup
        // returns nothing for every name, and "/nowhere" stands as the installer folder.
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
    // With the default answer there is no user manager, so the script must say so and start
    // nothing.
    EXPECT_NE(installed.standardOutput.find("本机没有运行中的用户级 systemd"), std::string::npos) << installed.standardOutput;

    const fs::path lib = home / ".local/lib/ZephrinDodIzozud";
    const fs::path share = home / ".local/share/ZephrinDodIzozud";
    for (const std::string& name : programNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::status(lib / name).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
    EXPECT_EQ(fs::status(lib / "ZephrinPWGRasterRenderHelper").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // Besides the programs, the helper, both scripts, the guide and both icons must be regular
    // files.
    for (const fs::path& file : {lib / "ZephrinPWGRasterRenderHelper", lib / "scripts/install-bridge", lib / "scripts/uninstall-bridge", share / "guide.html", share / "ZephrinDodIzozud_ZephrinDodIzozudControl.bundle/app-icon.png",
                                 share / "ZephrinDodIzozud_ZephrinDodIzozudMenu.bundle/app-icon.png"}) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // The installed defaults open the installed guide.
    const BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::load({share / std::string(BridgeRuntimeDefaults::bundleName)});
    // guideURL in the installed defaults is a file URL that points at the guide copied into share.
    EXPECT_EQ(QUrl(QString::fromStdString(defaults.guideURL)).toLocalFile().toStdString(), (share / "guide.html").string());

    const std::string control = readText(home / ".local/share/applications/ZephrinDodIzozudControl.desktop");
    EXPECT_NE(control.find("\nName=Lumeko助手\n"), std::string::npos);
    // The Exec value is quoted because the home path contains a space.
    EXPECT_NE(control.find("\nExec=\"" + (lib / "ZephrinDodIzozudControl").string() + "\"\n"), std::string::npos);
    EXPECT_NE(readText(home / ".local/share/applications/ZephrinDodIzozudInstaller.desktop").find("\nName=Lumeko助手安装器\n"), std::string::npos);
    const fs::path units = home / ".config/systemd/user";
    EXPECT_NE(readText(units / "org.zephrin.dodizozud.service").find("ExecStart=%h/.local/lib/ZephrinDodIzozud/ZephrinDodIzozud\n"),
              std::string::npos);
    // The service is enabled through a link under default.target.wants that points at the unit's
    // full path.
    EXPECT_EQ(fs::read_symlink(units / "default.target.wants/org.zephrin.dodizozud.service"), units / "org.zephrin.dodizozud.service");
    const std::string menuUnit = readText(units / "org.zephrin.dodizozud.menu.service");
    for (const std::string line : {"PartOf=graphical-session.target", "WantedBy=graphical-session.target", "Restart=on-failure"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(menuUnit.find("\n" + line + "\n"), std::string::npos);
    }
    // What the installer checks is what the install script leaves.
    EXPECT_TRUE(installation().missingComponents().empty());
    // Without a user manager, the only call made is the show-environment probe.
    EXPECT_EQ(testing::systemctlCalls(programs), std::vector<std::string>{"--user show-environment"});

    // The manifest lists exactly what is new in the home folder.
    std::set<std::string> listed;
    for (const std::string& line : testing::readLines(lib / "install-manifest")) {
        // insert().second is false for a path already seen, so a duplicate manifest line fails at
        // once.
        ASSERT_TRUE(listed.insert(fs::path(line).lexically_relative(home).string()).second) << "listed twice: " << line;
    }
    // The manifest does not list itself, so it is taken out before comparing.
    std::set<std::string> present = pathsBelow(home);
    present.erase(".local/lib/ZephrinDodIzozud/install-manifest");
    EXPECT_EQ(present, listed);

    // Installing again replaces the files and lists each once.
    ASSERT_EQ(install().exitStatus, 0);
    // A second install must not append duplicates; the line count stays the same as the set of
    // distinct paths.
    EXPECT_EQ(testing::readLines(lib / "install-manifest").size(), listed.size());

    const ChildProcessOutcome removed = uninstall();
    ASSERT_EQ(removed.exitStatus, 0) << removed.standardError;
    // pathsBelow excludes home itself, so an empty set means the uninstall removed everything the
    // install made.
    EXPECT_TRUE(pathsBelow(home).empty()) << ::testing::PrintToString(pathsBelow(home));
}

// The control window and the installer run the uninstall script that the install put beside the
// programs. The service's data folder gets no script, and one found there (the network-facing
// service runs as this user and writes there) is never chosen, even with the owner and mode of ours.
TEST_F(InstallScriptsTest, TheProgramsRunTheUninstallScriptInstalledBesideThem) {
    ASSERT_EQ(install().exitStatus, 0);
    const fs::path lib = home / ".local/lib/ZephrinDodIzozud";
    const fs::path share = home / ".local/share/ZephrinDodIzozud";
    const fs::path installed = lib / "scripts/uninstall-bridge";
    const fs::path dataCopy = share / "scripts/uninstall-bridge";
    EXPECT_FALSE(fs::exists(dataCopy));
    fs::create_directories(dataCopy.parent_path());
    // The planted script gets owner-only rwx, the same as an installed one, so owner and mode
    // cannot tell the two apart.
    std::ofstream(dataCopy) << "#!/bin/sh\nexit 0\n";
    fs::permissions(dataCopy, fs::perms::owner_all);

    const BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::load({share / std::string(BridgeRuntimeDefaults::bundleName)});
    const MacControlConfiguration configuration =
        MacControlConfiguration::live(defaults, home, [](std::string_view) { return std::optional<std::string>(); });
    const MacControlUninstallRunner runner(configuration, std::make_shared<MacControlProcessCommandRunner>());
    // The control window's runner and the installer both resolve to lib/scripts, not to
    // share/scripts.
    EXPECT_EQ(runner.uninstallScriptPath(), installed);
    const InstallerInstallation installer =
        InstallerInstallation::live(configuration, defaults, home, share / "ZephrinDodIzozud_ZephrinDodIzozudInstaller.bundle", lib);
    EXPECT_EQ(installer.uninstallScriptPath(), installed);
    // Without the installed script there is nothing to run, rather than the data folder's.
    fs::remove(installed);
    // The runner still returns the installed path when the file is gone, while the installer
    // throws InstallerError.
    EXPECT_EQ(runner.uninstallScriptPath(), installed);
    EXPECT_THROW(installer.uninstallScriptPath(), InstallerError);
}

// The installer's window over the real install script in the temporary home, with systemd as the
// user meets it: absent, the start is left to the next login and the window tells that one story;
// running, it starts the units, and a service that then does not answer is the failure.
TEST_F(InstallScriptsTest, TheInstallerTellsOneStoryOfWhatTheScriptDid) {
    // The window controller needs a widget application, which exists before any case runs.
    testing::ensureWidgetApplication();
    struct Case {
        std::string name;
        bool managerRuns;
        std::string status;
        int progress;
        std::vector<std::string> calls;
    };
    // With no manager, progress ends at 100 and show-environment is called twice, once by the
    // script and once by the controller. With a manager, the health URL never answers, so the run
    // stops at progress 18 with one alert.
    const std::vector<Case> cases{
        {"no user systemd", false, "已安装，下次登录时启动", 100, {"--user show-environment", "--user show-environment"}},
        {"started, silent", true, "操作失败", 18,
         {"--user show-environment", "--user daemon-reload", "--user restart org.zephrin.dodizozud.service",
          "--user restart org.zephrin.dodizozud.menu.service", "--user show-environment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Home, the call log and the manager flag are reset so each case starts from an empty
        // home.
        fs::remove_all(home);
        fs::create_directories(home);
        fs::remove(programs.file("calls"));
        fs::remove(programs.file("manager-runs"));
        // Whether the user manager answers as running is set per case, with units kept in the
        // home's systemd folder.
        testing::addFakeUserSystemd(programs, home / ".config/systemd/user", c.managerRuns);
        const BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::load({projectDirectory / "Sources/ZephrinBridgeShared/Resources"});
        const MacControlConfiguration configuration =
            MacControlConfiguration::live(defaults, home, [](std::string_view) { return std::optional<std::string>(); });
        const fs::path installerFolder = build.path() / "Sources/ZephrinDodIzozudInstaller";
        std::vector<std::string> alerts;
        InstallerTiming timing;
        // Two health attempts 10 ms apart keep the failing case short.
        timing.postInstallHealthAttempts = 2;
        timing.postInstallHealthInterval = std::chrono::milliseconds(10);
        InstallerWindowController controller(InstallerWindowDependencies{
            .installation = InstallerInstallation::live(configuration, defaults, home, std::nullopt, installerFolder),
            .healthURL = QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())),
            .guideURL = QUrl("file:///guide.html"),
            .dataLoader = std::make_shared<MacControlNetworkDataLoader>(),
            .runScript =
                [this](const std::string& path) {
                    // This uses the same cleared environment as run(), so the script behaves the
                    // same way it does in the other tests.
                    return InstallerCommand::run("/usr/bin/env", {"-i", "HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")),
                                                                  "LANG=C.UTF-8", path});
                },
            .userSystemdRuns = [controller = MacControlLaunchAgentController(std::make_shared<MacControlProcessCommandRunner>(),
                                                                             std::make_shared<MacControlInMemoryEventRecorder>())] {
                // The LaunchAgent controller is moved into the lambda, so each check asks the same
                // systemctl as the script.
                return controller.userManagerRuns();
            },
            .guideOpener = MacControlGuideOpener(),
            .showError = [&](const std::string& text) { alerts.push_back(text); },
            .confirmUninstall = [] { return false; },
            .quit = [] {},
            .appIcon = std::nullopt,
            .timing = timing,
        });
        controller.install();
        // The check button is enabled again only once the install flow has ended, so it marks the
        // end for either outcome, with a wait of up to 60 seconds.
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return controller.checkButton().isEnabled(); }, std::chrono::seconds(60)));
        EXPECT_EQ(controller.statusLabel().text().toStdString(), c.status) << controller.detailLabel().text().toStdString();
        EXPECT_EQ(controller.progress().value(), c.progress);
        EXPECT_EQ(alerts.size(), c.managerRuns ? 1u : 0u);
        if (c.managerRuns && !alerts.empty()) {
            // rfind with position 0 is a prefix test: the alert must begin with this text.
            EXPECT_EQ(alerts.front().rfind("安装没有完成：后台服务没有响应（", 0), 0u) << alerts.front();
        }
        EXPECT_EQ(testing::systemctlCalls(programs), c.calls);
    }
}

TEST_F(InstallScriptsTest, TheServicesDataStaysUnlessAPurgeIsAskedFor) {
    ASSERT_EQ(install().exitStatus, 0);
    const fs::path data = home / ".local/share/ZephrinDodIzozud";
    TemporaryDirectory outside;
    const fs::path stranger = outside.write("keep-me", "x");
    // Two lines are appended: a file outside home, and a path that climbs out of home through
    // "..". The uninstall must follow neither.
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
    // Without --purge, the service's data and the state log remain, together with their parent
    // folders and nothing else.
    const std::set<std::string> expected{".local", ".local/share", ".local/share/ZephrinDodIzozud",
                                         ".local/share/ZephrinDodIzozud/paired-devices.json", ".local/share/ZephrinDodIzozud/jobs",
                                         ".local/share/ZephrinDodIzozud/jobs/job-1", ".local/share/ZephrinDodIzozud/jobs/job-1/record.json",
                                         ".local/state", ".local/state/ZephrinDodIzozud", ".local/state/ZephrinDodIzozud/menu-app.debug.log"};
    EXPECT_EQ(kept, expected);

    ASSERT_EQ(install().exitStatus, 0);
    // The reinstall brings back the manifest, and --purge then also removes the data and state
    // folders.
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
    // Stop exits 5 here, and the uninstall must still exit 0 with empty standard error.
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
    // Every restart exits 1 with this message, so the install fails after laying out its files.
    testing::answerSystemctl(programs, "restart", 1, "Failed to restart");
    const ChildProcessOutcome installed = install();
    EXPECT_EQ(installed.exitStatus, 1);
    EXPECT_NE(installed.standardError.find("无法启动Lumeko助手的后台服务。"), std::string::npos) << installed.standardError;
    // What it did lay out is listed, so an uninstall still removes it.
    ASSERT_EQ(uninstall().exitStatus, 0);
    // The files laid out before the failed start are in the manifest, so the uninstall still
    // empties home.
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
    // Removing the build folder leaves only the installed files as a source for the repair.
    fs::remove_all(build.path());
    // Losing the menu unit, its wants folder and a desktop entry is enough for missingComponents
    // to report a gap.
    for (const fs::path& lost : {units / "org.zephrin.dodizozud.menu.service", units / "graphical-session.target.wants",
                                 home / ".local/share/applications/ZephrinDodIzozudControl.desktop"})
        fs::remove_all(lost);
    ASSERT_FALSE(installation().missingComponents().empty());

    const ChildProcessOutcome repaired = run(lib / "scripts/install-bridge");
    ASSERT_EQ(repaired.exitStatus, 0) << repaired.standardError;
    EXPECT_TRUE(installation().missingComponents().empty());
    // After the repair, the tree and the manifest match the first install exactly, including the
    // manifest's line order.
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
    // The failed repair exits 1 and must leave the tree exactly as it was before the run.
    EXPECT_EQ(pathsBelow(home), before);

    ASSERT_EQ(uninstall().exitStatus, 0);
    EXPECT_TRUE(pathsBelow(home).empty()) << ::testing::PrintToString(pathsBelow(home));
}

TEST_F(InstallScriptsTest, AMissingProgramStopsTheInstallBeforeAnythingChanges) {
    fs::remove(build.path() / "Sources/ZephrinDodIzozudMenu/ZephrinDodIzozudMenu");
    const ChildProcessOutcome installed = install();
    EXPECT_EQ(installed.exitStatus, 1);
    EXPECT_NE(installed.standardError.find("ZephrinDodIzozudMenu"), std::string::npos) << installed.standardError;
    // The check for programs comes before any write, so home stays empty.
    EXPECT_TRUE(pathsBelow(home).empty());
}

// Both set-up scripts take their build folder from the environment, as an absolute path or one
// relative to the folder they were started from; scripts/run then builds there (a fake cmake) and
// runs the service (a stand-in), with a scheduler that answers (a fake lpstat).
TEST_F(InstallScriptsTest, TheSetUpScriptsTakeTheBuildFolderAsAnAbsoluteOrARelativePath) {
    // cmake appends its arguments to cmake-calls, and lpstat reports a running scheduler.
    programs.add("cmake", "echo \"$*\" >> \"" + programs.file("cmake-calls").string() + "\"\n");
    programs.add("lpstat", "echo 'scheduler is running'\n");
    // The service program echoes its arguments, so the output shows exactly what scripts/run
    // passed on.
    const fs::path service = build.write("Sources/ZephrinDodIzozud/ZephrinDodIzozud", "#!/bin/sh\necho \"service $*\"\n");
    fs::permissions(service, fs::perms::owner_all);
    struct Case {
        std::string name;
        fs::path startedIn;
        std::string buildFolder;
    };
    // In the relative case the scripts start in the build folder's parent and get only its name,
    // which must resolve to the same absolute folder.
    const std::vector<Case> cases{{"absolute", root.path(), build.path().string()},
                                  {"relative", build.path().parent_path(), build.path().filename().string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(programs.file("cmake-calls"));
        const auto runIn = [&](const std::string& variable, const fs::path& script, std::vector<std::string> arguments) {
            // env -C changes to startedIn before the script starts, which is what makes the
            // relative name meaningful.
            std::vector<std::string> command{"-i", "-C", c.startedIn.string(), "HOME=" + home.string(),
                                             "PATH=" + std::string(std::getenv("PATH")), "LANG=C.UTF-8", variable + "=" + c.buildFolder,
                                             script.string()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return runChildProcess("/usr/bin/env", command, 120);
        };

        const ChildProcessOutcome ran = runIn("ZEPHRIN_RUN_BUILD_DIR", projectDirectory / "scripts/run", {"--port", "0"});
        EXPECT_EQ(ran.exitStatus, 0) << ran.standardError;
        EXPECT_EQ(ran.standardOutput, "service --port 0\n");
        // The first recorded cmake call must begin with the absolute build path, even when the
        // variable held a relative name.
        EXPECT_EQ(readText(programs.file("cmake-calls")).rfind("--build " + build.path().string() + " --target ZephrinDodIzozud ", 0), 0u)
            << readText(programs.file("cmake-calls"));

        // The install script from the source tree reads ZEPHRIN_BUILD_DIR, while scripts/run reads
        // ZEPHRIN_RUN_BUILD_DIR.
        const ChildProcessOutcome installed = runIn("ZEPHRIN_BUILD_DIR", projectDirectory / "scripts/install-bridge", {});
        EXPECT_EQ(installed.exitStatus, 0) << installed.standardError;
        EXPECT_TRUE(fs::exists(home / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu"));
        ASSERT_EQ(uninstall().exitStatus, 0);
    }
}

} // namespace
} // namespace zephrin

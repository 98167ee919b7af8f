/*
 * Exercises the installer's windowless parts against two temporary folders, one standing for the
 * user's home and one for the folder the installer runs from. InstallerCommand::run runs a script
 * and returns its trimmed standard output, or throws an InstallerError built from the exit code
 * and text. InstallerInstallation decides where scripts are found and which components are
 * missing. unitExecStartProgram reads the program a unit's ExecStart starts. Script lookup depends
 * on the execute bit, so each written script sets it explicitly.
 */
#include <gtest/gtest.h>

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinDodIzozudInstaller/InstallerCommand.hpp"
#include "ZephrinDodIzozudInstaller/InstallerError.hpp"
#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// A sh shebang and a closing newline wrap the body; with executable false only owner read and
// write are set, so the file exists but lacks the execute bit.
fs::path writeScript(const TemporaryDirectory& folder, const fs::path& relative, const std::string& body, bool executable = true) {
    const fs::path path = folder.write(relative, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

TEST(InstallerCommandTest, OutputsStatusesAndExplanations) {
    TemporaryDirectory folder;
    struct Case {
        std::string name;
        std::string body;
        std::optional<std::string> output;   // none: the run fails
        int code = 0;
        std::string description{};
    };
    // A trailing newline and surrounding blanks are trimmed. A failure's description comes from
    // standard error, or from standard output when that is empty. Bytes that are not UTF-8 give an
    // empty result.
    const std::vector<Case> cases{
        {"one word", "echo installed", "installed"},
        {"error text between blanks", "echo ' word \t' >&2; exit 3", std::nullopt, 3, "word"},
        {"nothing written", "exit 1", std::nullopt, 1, ""},
        {"standard output when the error stream is empty", "echo '没有找到程序'; exit 2", std::nullopt, 2, "没有找到程序"},
        {"not UTF-8", "printf '\\377\\376'; exit 0", ""},
        // Far more than a pipe holds, on both streams: drained while the script runs.
        {"large output", "head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero >&2; echo; echo done", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = writeScript(folder, c.name + ".sh", c.body);
        // Checked by size only: 300000 x characters, the bare echo's newline and "done" make
        // 300005 once the final newline is trimmed. Both streams exceed a pipe's buffer, so the
        // run returns only if both are read while the script runs.
        if (c.name == "large output") {
            const std::string output = InstallerCommand::run(script.string(), {});
            EXPECT_EQ(output.size(), 300000u + 5u);
            continue;
        }
        // A run that returns must have an expected output, and a throw must have none. The error
        // code is the script's exit status.
        try {
            const std::string output = InstallerCommand::run(script.string(), {});
            ASSERT_TRUE(c.output) << "ran: " << output;
            EXPECT_EQ(output, *c.output);
        } catch (const InstallerError& error) {
            ASSERT_FALSE(c.output) << error.what();
            EXPECT_EQ(error.domain(), "ZephrinDodIzozudInstaller.Command");
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.localizedDescription(), c.description);
        }
    }
    // A script that does not exist fails to start and surfaces as std::system_error, not as an
    // InstallerError.
    EXPECT_THROW(InstallerCommand::run((folder.path() / "absent.sh").string(), {}), std::system_error);
}

class InstallerInstallationTest : public ::testing::Test {
protected:
    InstallerInstallationTest() {
        installation.homeDirectory = home.path();
        installation.installedControlApp = home.path() / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudControl";
        installation.installedMenuApp = home.path() / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu";
        installation.menuUnitFile = home.path() / ".config/systemd/user/org.zephrin.menu.service";
        installation.installedUninstallScript = home.path() / ".local/lib/ZephrinDodIzozud/scripts/uninstall-bridge";
        installation.bundleDirectory = shipped.path() / "Installer.bundle";
        installation.programDirectory = shipped.path();
    }
    // Lays out the control program, the menu program and a menu unit enabled through a symlink
    // under graphical-session.target.wants; its ExecStart names the installed menu program through
    // %h.
    void installEverything() const {
        home.write(".local/lib/ZephrinDodIzozud/ZephrinDodIzozudControl", "x");
        home.write(".local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu", "x");
        home.write(".config/systemd/user/org.zephrin.menu.service",
                   "[Service]\nExecStart=%h/.local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu\n");
        fs::create_directories(home.path() / ".config/systemd/user/graphical-session.target.wants");
        fs::create_symlink(installation.menuUnitFile, home.path() / ".config/systemd/user/graphical-session.target.wants/org.zephrin.menu.service");
    }

    TemporaryDirectory home;
    TemporaryDirectory shipped;
    InstallerInstallation installation;
};

TEST_F(InstallerInstallationTest, ScriptsAreFoundBesideTheProgramThenInTheBundle) {
    try {
        // With no script in either place, the lookup throws a Script error of code 1 whose text
        // names the script.
        installation.scriptPath("install-bridge");
        FAIL() << "no script is there";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.domain(), "ZephrinDodIzozudInstaller.Script");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.localizedDescription(), "没有找到 install-bridge，请重新下载Lumeko助手。");
    }
    // The non-executable file beside the program is passed over in favour of the bundle's copy;
    // once made executable, the file beside the program wins.
    writeScript(shipped, "scripts/install-bridge", "exit 0", false);
    const fs::path inBundle = writeScript(shipped, "Installer.bundle/scripts/install-bridge", "exit 0");
    EXPECT_EQ(installation.scriptPath("install-bridge"), inBundle);
    const fs::path besideProgram = writeScript(shipped, "scripts/install-bridge", "exit 0");
    EXPECT_EQ(installation.scriptPath("install-bridge"), besideProgram);
}

// The uninstall script installed under the home is chosen only with its execute bit set; otherwise
// the shipped one is used.
TEST_F(InstallerInstallationTest, TheInstalledUninstallScriptWinsOnlyWhenItIsExecutable) {
    const fs::path shippedScript = writeScript(shipped, "scripts/uninstall-bridge", "exit 0");
    writeScript(home, ".local/lib/ZephrinDodIzozud/scripts/uninstall-bridge", "exit 0", false);
    EXPECT_EQ(installation.uninstallScriptPath(), shippedScript);
    writeScript(home, ".local/lib/ZephrinDodIzozud/scripts/uninstall-bridge", "exit 0");
    EXPECT_EQ(installation.uninstallScriptPath(), installation.installedUninstallScript);
}

TEST_F(InstallerInstallationTest, EachMissingComponentIsNamed) {
    // Components are named in a fixed order: control program, menu program, autostart link.
    // Removing the menu program later leaves only it missing, though its unit stays enabled.
    EXPECT_EQ(installation.missingComponents(), (std::vector<std::string>{"Lumeko助手", "Lumeko菜单栏", "菜单栏的自动启动项"}));
    installEverything();
    EXPECT_TRUE(installation.missingComponents().empty());
    fs::remove(home.path() / ".config/systemd/user/graphical-session.target.wants/org.zephrin.menu.service");
    EXPECT_EQ(installation.missingComponents(), std::vector<std::string>{"菜单栏的自动启动项"});   // not enabled
    installEverything();
    fs::remove(installation.installedMenuApp);
    EXPECT_EQ(installation.missingComponents(), (std::vector<std::string>{"Lumeko菜单栏"}));
}

TEST(InstallerUnitFileTest, TheTrayUnitMustStartTheInstalledTrayProgram) {
    // The space in the home shows the %h expansion is not split. %% gives %, arguments are
    // dropped, quotes are removed, the last ExecStart in [Service] wins and an empty one resets
    // it. A prefix, %t, a relative path or an unclosed quote give no program.
    const fs::path home = "/home/a b";
    struct Case {
        std::string name;
        std::string text;
        std::optional<fs::path> program;
    };
    const std::vector<Case> cases{
        {"home specifier", "[Service]\nExecStart=%h/.local/lib/Z/Menu --flag\n", fs::path("/home/a b/.local/lib/Z/Menu")},
        {"quoted absolute path", "[Service]\nExecStart=\"/home/a b/Menu\"\n", fs::path("/home/a b/Menu")},
        {"escaped percent", "[Service]\nExecStart=/opt/100%%/Menu\n", fs::path("/opt/100%/Menu")},
        {"the last assignment counts", "[Service]\nExecStart=/old\nExecStart=\nExecStart=/new -x\n", fs::path("/new")},
        {"reset at the end", "[Service]\nExecStart=/old\nExecStart=\n", std::nullopt},
        {"outside the service section", "[Unit]\nExecStart=/x\n[Service]\nType=simple\n", std::nullopt},
        {"a prefix", "[Service]\nExecStart=-/x\n", std::nullopt},
        {"another specifier", "[Service]\nExecStart=%t/x\n", std::nullopt},
        {"relative", "[Service]\nExecStart=Menu\n", std::nullopt},
        {"open quote", "[Service]\nExecStart=\"/x\n", std::nullopt},
        {"comments and blanks", "# c\n[Service]\n; c\n  ExecStart = /x  \n", fs::path("/x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unitExecStartProgram(c.text, home), c.program);
    }
}

} // namespace
} // namespace zephrin

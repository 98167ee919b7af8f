/*
 * Tests the desktop side effects: opening the guide with xdg-open, starting the control program
 * directly or under a user systemd scope, starting detached processes, running the shipped
 * uninstall script, copying text to a clipboard with an expiry that clears it, and claiming a
 * single-instance socket. Fake programs from FakePrograms record their arguments to files, and the
 * tests wait for those files with the event loop because the programs run apart from the test. The
 * pasteboard tests swap the clipboard and the timer for in-memory fakes, so expiries run only when
 * the test calls runPending.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>

#include <deque>
#include <fstream>
#include <system_error>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlClipboardPasteboard.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"
#include "ZephrinMacControlSurface/Support/MacControlSingleInstance.hpp"

namespace zephrin {
namespace {

using testing::FakePrograms;
using testing::TemporaryDirectory;

// A fake program that records its arguments, one per line, in "<name>.args" beside it.
void addRecordingProgram(const FakePrograms& programs, const std::string& name) {
    // The list goes to a .tmp file that is then renamed, so a reader polling for the .args file
    // never sees it half written.
    programs.add(name, "for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/" + name + ".args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/" + name + ".args.tmp\" \"$(dirname \"$0\")/" + name + ".args\"");
}

std::vector<std::string> recordedArguments(const FakePrograms& programs, const std::string& name) {
    const std::filesystem::path file = programs.file(name + ".args");
    // Waits with the event loop until the program has written its file, then reads one argument
    // per line.
    testing::runEventLoopUntil([&] { return std::filesystem::exists(file); });
    return testing::readLines(file);
}

TEST(MacControlGuideOpenerTest, HandsTheAddressToXdgOpen) {
    testing::ensureApplication();
    FakePrograms programs;
    addRecordingProgram(programs, "xdg-open");
    MacControlGuideOpener().open(QUrl("file:///opt/Zephrin/guide 1.html"));
    // The space reaches xdg-open percent-encoded as %20.
    EXPECT_EQ(recordedArguments(programs, "xdg-open"), (std::vector<std::string>{"file:///opt/Zephrin/guide%201.html"}));
}

TEST(MacControlGuideOpenerTest, WithoutXdgOpenNothingHappens) {
    FakePrograms programs;
    ::setenv("PATH", programs.folder().c_str(), 1);
    // The search path holds only the empty fake folder, so no xdg-open can be found and open must
    // return quietly.
    EXPECT_NO_THROW(MacControlGuideOpener().open(QUrl("https://example.invalid/")));
}

class MacControlAppOpenerTest : public ::testing::Test {
protected:
    MacControlAppOpener opener(const std::filesystem::path& runtime) const {
        // The lookup answers only XDG_RUNTIME_DIR, set to the test's own folder, so the host
        // session cannot decide which start path is taken.
        return MacControlAppOpener([runtime](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_RUNTIME_DIR") return runtime.string();
            return std::nullopt;
        });
    }

    TemporaryDirectory runtime;
    FakePrograms programs;
};

TEST_F(MacControlAppOpenerTest, NothingAtThePathOpensNothing) {
    addRecordingProgram(programs, "systemd-run");
    // A path with nothing at it gives false before any launcher runs.
    EXPECT_FALSE(opener(runtime.path()).openControlPanel(programs.folder() / "absent"));
    EXPECT_FALSE(std::filesystem::exists(programs.file("systemd-run.args")));
}

TEST_F(MacControlAppOpenerTest, WithoutUserSystemdTheProgramStartsAsADetachedChild) {
    addRecordingProgram(programs, "control");
    // With no systemd/private socket in the runtime folder the program is started itself, and it
    // receives no arguments.
    EXPECT_TRUE(opener(runtime.path()).openControlPanel(programs.folder() / "control"));
    EXPECT_EQ(recordedArguments(programs, "control"), std::vector<std::string>{});
}

TEST_F(MacControlAppOpenerTest, UnderUserSystemdTheProgramGetsAScopeOfItsOwn) {
    std::filesystem::create_directories(runtime.path() / "systemd");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (runtime.path() / "systemd" / "private").string();
    // sun_path has a fixed size and the address was zero-filled, so a path shorter than that size
    // keeps a terminating zero byte.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // The socket is bound but never listens, so the opener's check is met by the socket being
    // there.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    addRecordingProgram(programs, "systemd-run");
    const std::filesystem::path control = programs.add("control", "exit 0");
    const MacControlAppOpener appOpener = opener(runtime.path());
    EXPECT_TRUE(appOpener.userSystemdRuns());
    EXPECT_TRUE(appOpener.openControlPanel(control));
    // The program path comes after "--" so systemd-run reads no part of it as an option of its
    // own.
    EXPECT_EQ(recordedArguments(programs, "systemd-run"),
              (std::vector<std::string>{"--user", "--scope", "--collect", "--quiet", "--", control.string()}));
    ::close(listener);
}

TEST(ChildProcessTest, ADetachedProgramIsNoChildOfTheCaller) {
    FakePrograms programs;
    programs.add("pid", "echo $$ > \"$(dirname \"$0\")/pid.out\"; sleep 0.2");
    startDetachedProcess("pid", {});
    const std::filesystem::path file = programs.file("pid.out");
    // The script writes its own shell pid; the wait also needs the file non-empty because the
    // shell may create it before writing.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return std::filesystem::exists(file) && !testing::readLines(file).empty(); }));
    const pid_t pid = std::stoi(testing::readLines(file)[0]);
    // With WNOHANG a child would give 0 while running or its pid once ended, so -1 with ECHILD
    // shows the process is not the caller's child.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // A program that cannot start is reported to the caller as std::system_error.
    EXPECT_THROW(startDetachedProcess("no-such-program-zephrin", {}), std::system_error);
}

// The installed layout in small: the control program's folder holds scripts/uninstall-bridge, and the
// service's data folder may hold a script of its own.
class MacControlUninstallRunnerTest : public ::testing::Test {
protected:
    // Only the data folder and the control program's location are set; the script's path is
    // derived from them.
    MacControlUninstallRunner runner() const {
        MacControlConfiguration configuration;
        configuration.appSupportPath = data.path();
        configuration.controlPanelAppURL = programs.path() / "ZephrinDodIzozudControl";
        return MacControlUninstallRunner(configuration, std::make_shared<MacControlProcessCommandRunner>());
    }
    std::filesystem::path script(const TemporaryDirectory& folder, const std::string& body, std::filesystem::perms permissions) const {
        // Each call rewrites the script with a shell header, then sets exactly the given
        // permissions.
        const std::filesystem::path path = folder.write("scripts/uninstall-bridge", "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, permissions);
        return path;
    }

    TemporaryDirectory data;
    TemporaryDirectory programs;
};

TEST_F(MacControlUninstallRunnerTest, OnlyTheScriptBesideTheProgramsIsEverRun) {
    const std::filesystem::path shipped = programs.path() / "scripts/uninstall-bridge";
    EXPECT_EQ(runner().uninstallScriptPath(), shipped);
    // A script the service could have written into its data folder is not a candidate, even alone.
    const std::filesystem::path marker = data.path() / "ran";
    script(data, "echo ran > '" + marker.string() + "'", std::filesystem::perms::owner_all);
    EXPECT_EQ(runner().uninstallScriptPath(), shipped);
    // The data folder's script is not run even when no shipped script exists; running fails with
    // std::system_error.
    EXPECT_THROW(runner().run(), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(marker));
    script(programs, "exit 0", std::filesystem::perms::owner_all);
    EXPECT_EQ(runner().uninstallScriptPath(), shipped);
}

TEST_F(MacControlUninstallRunnerTest, RunsATrustedScriptToItsEndWithoutATimeout) {
    const std::filesystem::path marker = programs.path() / "ran";
    script(programs, "sleep 0.2; echo done > '" + marker.string() + "'", std::filesystem::perms::owner_all);
    // run returns only after the script ends, so the marker can be read at once without waiting.
    runner().run();
    EXPECT_EQ(testing::readLines(marker), std::vector<std::string>{"done"});
}

TEST_F(MacControlUninstallRunnerTest, RefusesAScriptOthersMayChange) {
    using std::filesystem::perms;
    const std::filesystem::path marker = programs.path() / "ran";
    // A script writable by its group or by others is refused with MacControlCommandError before it
    // runs.
    for (const perms permissions : {perms::owner_all | perms::group_write, perms::owner_all | perms::others_write}) {
        script(programs, "echo ran > '" + marker.string() + "'", permissions);
        EXPECT_THROW(runner().run(), MacControlCommandError);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST_F(MacControlUninstallRunnerTest, AFailingOrMissingScriptFails) {
    // With no shipped script yet, running fails with std::system_error.
    EXPECT_THROW(runner().run(), std::system_error);
    script(programs, "echo broken >&2; exit 4", std::filesystem::perms::owner_all);
    try {
        runner().run();
        FAIL() << "no error";
    } catch (const MacControlCommandError& error) {
        // The script's exit status and its trimmed standard error are passed on.
        EXPECT_EQ(error.terminationStatus(), 4);
        EXPECT_EQ(error.safeMessage(), "broken");
    }
}

// A clipboard in memory, and a delayed runner that keeps its callbacks until the test runs them.
class FakePasteboard final : public MacControlPasteboard {
public:
    std::optional<std::string> plainText() const override { return text; }
    // A refusing board is left with no plain text at all. Since setPlainText returns nothing, that
    // empty text is the only sign of refusal the writer can read back.
    void setPlainText(const std::string& value) override { text = refuses ? std::nullopt : std::optional(value); }
    void clear() override { text.reset(); }

    std::optional<std::string> text;
    bool refuses = false;
};

class MacControlPasteboardWriterTest : public ::testing::Test {
protected:
    void runPending() {
        while (!pending.empty()) {
            // Each callback is popped before it runs, so a callback that queues another still has
            // that one run in order.
            auto callback = std::move(pending.front());
            pending.pop_front();
            callback();
        }
    }

    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::deque<std::function<void()>> pending;
    std::vector<std::chrono::milliseconds> delays;
    // The scheduler records each delay and keeps the callback in pending instead of starting a
    // timer.
    MacControlPasteboardWriter writer{pasteboard, [this](std::chrono::milliseconds delay, std::function<void()> callback) {
                                          delays.push_back(delay);
                                          pending.push_back(std::move(callback));
                                      }};
};

TEST_F(MacControlPasteboardWriterTest, TheExpiryClearsOnlyTheTextItCopied) {
    EXPECT_TRUE(writer.copy("123456", 90));
    // An expiry of 90 seconds is scheduled as a 90000 ms delay.
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{std::chrono::seconds(90)});
    pasteboard->text = "the user's own text";
    // The user's text replaced the copied one, so the expiry leaves it alone.
    runPending();
    EXPECT_EQ(pasteboard->text, "the user's own text");

    // 1.5 seconds becomes a 1500 ms delay; the expiry then finds no plain text and changes
    // nothing.
    writer.copy("123456", 1.5);
    pasteboard->text.reset();   // an image, say: no plain text
    runPending();
    EXPECT_FALSE(pasteboard->text);

    writer.copy("123456", 1);
    writer.copy("123456", 1);
    // Two copies of the same text queue two expiries; the first clears the text and the second
    // finds nothing to clear.
    runPending();
    EXPECT_FALSE(pasteboard->text);

    // Without an expiry nothing is scheduled and the text stays.
    writer.copy("123456", std::nullopt);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(pasteboard->text, "123456");
}

TEST_F(MacControlPasteboardWriterTest, ARefusedCopyIsReported) {
    pasteboard->refuses = true;
    EXPECT_FALSE(writer.copy("123456", std::nullopt));
}

TEST(MacControlClipboardPasteboardTest, TheDesktopClipboardHoldsTheCopiedText) {
    testing::ensureApplication();
    MacControlPasteboardWriter writer(std::make_shared<MacControlClipboardPasteboard>());
    // Built without a scheduler, the writer must clear the real clipboard on its own after 50 ms,
    // which shows only once the event loop runs.
    ASSERT_TRUE(writer.copy("654 321", 0.05));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "654 321");
    EXPECT_TRUE(testing::runEventLoopUntil([] { return QGuiApplication::clipboard()->text().isEmpty(); }));
}

} // namespace
} // namespace zephrin

namespace zephrin {
namespace {

TEST(MacControlSingleInstanceTest, ASecondCopyRaisesTheFirstAndAStaleSocketIsReplaced) {
    testing::ensureApplication();
    testing::TemporaryDirectory directory;
    const std::filesystem::path socket = directory.path() / "control-app.socket";
    // A plain file sits at the socket path, as a crashed copy could leave, and claim must still
    // succeed over it.
    directory.write("control-app.socket", "left behind by a copy that crashed");
    int activations = 0;
    MacControlSingleInstance first(socket, [&] { ++activations; });
    ASSERT_TRUE(first.claim());
    MacControlSingleInstance second(socket, [] {});
    // The second copy fails to claim, and its contact with the first runs the first's activation
    // callback once, delivered through the event loop.
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return activations == 1; }));
}

} // namespace
} // namespace zephrin

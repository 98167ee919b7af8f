// The companion apps' effects on the desktop outside the bridge service: opening the guide with the
// user's default handler (xdg-open), starting the installed control program detached from the caller,
// and running the uninstall script. Plain values; their operations may run on any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QUrl>

#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandRunning.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"

namespace zephrin {

class MacControlGuideOpener {
public:
    // Hands the address to "xdg-open", started detached; whether it could be opened is not looked at.
    void open(const QUrl& url) const;
};

class MacControlAppOpener {
public:
    explicit MacControlAppOpener(EnvironmentLookup environment = processEnvironment());

    // When a program exists at path, starts it detached and returns true (whatever the start gives):
    // under "systemd-run --user --scope --collect" when the user's systemd runs, so it gets a unit of
    // its own, else as a detached child with its output on /dev/null. Returns false, starting nothing,
    // when nothing exists there. A control program already running raises its window instead.
    bool openControlPanel(const std::filesystem::path& path) const;

    // True when the user's systemd instance answers on $XDG_RUNTIME_DIR/systemd/private.
    bool userSystemdRuns() const;

private:
    EnvironmentLookup environment_;
};

class MacControlUninstallRunner {
public:
    static constexpr std::string_view scriptRelativePath = "scripts/uninstall-bridge";

    MacControlUninstallRunner(MacControlConfiguration configuration, std::shared_ptr<const MacControlCommandRunning> commandRunner);

    // The script to run: the one installed beside the programs, <program folder>/scripts/uninstall-bridge
    // (the folder of configuration's control program), whether or not it exists. A copy in the data
    // folder is never run: the network-facing service runs as this same user and writes there, so no
    // owner or mode check could tell its file from the installed one.
    std::filesystem::path uninstallScriptPath() const;

    // Runs that script without arguments and without a time-out (a slow stop must not leave a half-removed
    // installation); its output is dropped. Runs it only when it is a regular file owned by the user and
    // not writable by group or others: else throws MacControlCommandError (commandFailed). Throws
    // std::system_error when nothing is there or it cannot start, and the runner's error when it fails.
    // Blocks until the script ends: call it off the GUI thread.
    void run() const;

private:
    MacControlConfiguration configuration_;
    std::shared_ptr<const MacControlCommandRunning> commandRunner_;
};

} // namespace zephrin

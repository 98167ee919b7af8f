/*
 * Implements the desktop effects. The guide and the control program are started detached, and any
 * failure to start them is swallowed. The uninstall script's path comes from the configured
 * control program's folder. The script is inspected with lstat before it is handed to the command
 * runner.
 */
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"

namespace zephrin {
namespace {

bool existsAt(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload makes a path that cannot be inspected count as missing instead of
    // throwing.
    return std::filesystem::exists(path, error);
}

// Throws unless path is a regular file of this user that nobody else may change.
void requireTrustedScript(const std::filesystem::path& path) {
    struct stat status{};
    // lstat looks at a link itself, so a symlink at the script's place fails the regular-file test
    // below. A missing file throws with errno.
    if (::lstat(path.c_str(), &status) != 0) throw std::system_error(errno, std::generic_category(), "cannot start " + path.string());
    // For example, mode 0755 owned by this user passes. Mode 0775 fails because the group can
    // write it, and a file owned by another user fails as well.
    const bool trusted = S_ISREG(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!trusted)
        throw MacControlCommandError(path.string(), 1, MacControlErrorCode::commandFailed,
                                     "卸载脚本不安全：它必须属于当前用户，且其他用户不能修改。");
}

} // namespace

void MacControlGuideOpener::open(const QUrl& url) const {
    try {
        // The fully encoded address reaches xdg-open as one argument.
        startDetachedProcess("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()});
    } catch (const std::system_error&) {
        // Nothing to open it with: the guide simply does not open, as with any handler that refuses.
    }
}

MacControlAppOpener::MacControlAppOpener(EnvironmentLookup environment) : environment_(std::move(environment)) {}

bool MacControlAppOpener::openControlPanel(const std::filesystem::path& path) const {
    if (!existsAt(path)) return false;
    try {
        // Both conditions must hold. systemd-run must also be found on the search path, or the
        // program is started directly.
        if (userSystemdRuns() && findExecutable("systemd-run"))
            startDetachedProcess("systemd-run", {"--user", "--scope", "--collect", "--quiet", "--", path.string()});
        else
            startDetachedProcess(path.string(), {});
    } catch (const std::system_error&) {
        // The program is there; like a workspace that refuses to open it, this reports nothing.
    }
    return true;
}

bool MacControlAppOpener::userSystemdRuns() const {
    const auto runtime = environment_("XDG_RUNTIME_DIR");
    // Only an absolute, non-empty runtime folder is checked. Anything else means no user systemd.
    if (!runtime || runtime->empty() || runtime->front() != '/') return false;
    struct stat status{};
    // The private socket must exist and be a socket, not merely a file of that name.
    return ::stat((std::filesystem::path(*runtime) / "systemd" / "private").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

MacControlUninstallRunner::MacControlUninstallRunner(MacControlConfiguration configuration,
                                                     std::shared_ptr<const MacControlCommandRunning> commandRunner)
    : configuration_(std::move(configuration)), commandRunner_(std::move(commandRunner)) {}

std::filesystem::path MacControlUninstallRunner::uninstallScriptPath() const {
    // The path is built from the program's folder. For example, a control program at
    // /opt/app/panel gives /opt/app/scripts/uninstall-bridge.
    return configuration_.controlPanelAppURL.parent_path() / scriptRelativePath;
}

void MacControlUninstallRunner::run() const {
    const std::filesystem::path script = uninstallScriptPath();
    // The check runs first, so a file that fails it is never passed to the runner.
    requireTrustedScript(script);
    // No arguments and no time-out are given. The output the runner returns is discarded.
    commandRunner_->run(script.string(), {}, std::nullopt);
}

} // namespace zephrin

// Where the installer finds its scripts and how it judges an installation: the installed control and
// tray programs, and the tray's systemd user unit, enabled and starting the installed tray program.
// The paths follow the per-user layout that the install script creates. Lookups and checks are quick
// file-system reads that never fail: a missing or unreadable file counts as not installed. A plain
// value; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"

namespace zephrin {

struct InstallerInstallation {
    static constexpr std::string_view installScriptName = "install-bridge";
    static constexpr std::string_view uninstallScriptName = "uninstall-bridge";
    static constexpr std::string_view menuProgramName = "ZephrinDodIzozudMenu";

    std::filesystem::path homeDirectory;
    std::filesystem::path installedControlApp;        // the control program
    std::filesystem::path installedMenuApp;           // the tray program
    std::filesystem::path menuUnitFile;               // <menuLabel>.service among the user's units
    std::filesystem::path installedUninstallScript;   // scripts/uninstall-bridge beside the installed programs
    // Where the shipped scripts are looked for: a "scripts" folder beside the installer program, then
    // the installer's resource bundle. The program's folder comes first: the installed resources lie
    // in the service's data folder, where the network-facing service writes.
    std::optional<std::filesystem::path> bundleDirectory;
    std::filesystem::path programDirectory;

    // The layout for the user whose paths configuration holds.
    static InstallerInstallation live(const MacControlConfiguration& configuration, const BridgeRuntimeDefaults& defaults,
                                      const std::filesystem::path& homeDirectory,
                                      std::optional<std::filesystem::path> bundleDirectory, std::filesystem::path programDirectory);

    // The shipped script named name: <program folder>/scripts/name, else bundle/scripts/name, the first
    // that is an executable file. Throws InstallerError::scriptNotFound.
    std::filesystem::path scriptPath(std::string_view name) const;
    // The installed uninstall script when it is executable, else the shipped one.
    std::filesystem::path uninstallScriptPath() const;

    bool installedControlAppExists() const;
    bool installedMenuAppExists() const;
    // The unit file's [Service] ExecStart= starts the installed tray program, and the unit is enabled
    // (linked from graphical-session.target.wants).
    bool installedMenuUnitStartsMenuApp() const;

    // The names of what the checks above find missing, in their order; empty when all are there.
    std::vector<std::string> missingComponents() const;
};

// The program that a unit file's ExecStart= (the last one of its [Service] section) starts, with the
// specifiers %h (homeDirectory) and %% expanded; none when there is no such line, the command has
// prefixes or its quoting is unbalanced.
std::optional<std::filesystem::path> unitExecStartProgram(std::string_view unitText, const std::filesystem::path& homeDirectory);

} // namespace zephrin

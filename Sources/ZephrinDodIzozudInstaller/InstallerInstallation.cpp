/*
 * Finds the installer's shipped scripts and checks whether an installation is complete, using
 * paths that live() derives from the control configuration. Every check reads the file system
 * through error_code overloads or caught read errors, so a missing or unreadable file counts as
 * absent rather than throwing. installedMenuUnitStartsMenuApp() depends on unitExecStartProgram(),
 * which parses the unit text line by line and hands the last ExecStart= command to firstWord() and
 * expandSpecifiers(). missingComponents() runs the three presence checks in a fixed order and
 * names whatever fails.
 */
#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"

#include <sstream>
#include <system_error>

#include <unistd.h>

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozudInstaller/InstallerError.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"

namespace zephrin {
namespace fs = std::filesystem;
namespace {

bool existsAt(const fs::path& path) {
    std::error_code error;
    // The error_code overload turns a permission or lookup failure into false instead of an
    // exception.
    return fs::exists(path, error);
}

bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    // access() with X_OK asks whether the calling user may execute the file, so a regular file
    // without the execute bit is skipped.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The whole file; none when it is missing or cannot be read.
std::optional<std::string> readText(const fs::path& path) {
    try {
        return readFileIfPresent(path);
    } catch (const AtomicFileError&) {
        // A read error is treated like a missing file, so the unit check simply reports false.
        return std::nullopt;
    }
}

// The first word of a command line: up to white space, or between double quotes; none when a quote
// is left open.
std::optional<std::string> firstWord(std::string_view command) {
    if (command.empty()) return std::nullopt;
    if (command.front() == '"') {
        // The search starts at index 1 so the opening quote is not taken as the closing one; "\"/a
        // b/x\" -v" yields "/a b/x".
        const std::size_t end = command.find('"', 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(command.substr(1, end - 1));
    }
    // Without a space or tab, find_first_of returns npos and substr keeps the whole command.
    return std::string(command.substr(0, command.find_first_of(" \t")));
}

// The word with %h and %% expanded; none for any other specifier.
std::optional<std::string> expandSpecifiers(std::string_view word, const fs::path& home) {
    std::string expanded;
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (word[index] != '%') {
            expanded += word[index];
            continue;
        }
        // A lone '%' at the end has nothing to expand and fails the whole word.
        if (++index == word.size()) return std::nullopt;
        // With home /home/u, "%h/bin/m" becomes "/home/u/bin/m" and "50%%" becomes "50%"; a word
        // such as "%t/m" yields none.
        if (word[index] == '%') expanded += '%';
        else if (word[index] == 'h') expanded += home.string();
        else return std::nullopt;
    }
    return expanded;
}

} // namespace

InstallerInstallation InstallerInstallation::live(const MacControlConfiguration& configuration, const BridgeRuntimeDefaults& defaults,
                                                  const fs::path& homeDirectory, std::optional<fs::path> bundleDirectory,
                                                  fs::path programDirectory) {
    InstallerInstallation installation;
    installation.homeDirectory = homeDirectory;
    installation.installedControlApp = configuration.controlPanelAppURL;
    // The tray program, the uninstall script and the control program all sit in one folder, the
    // parent of controlPanelAppURL; the tray unit is placed beside the service's unit file.
    installation.installedMenuApp = configuration.controlPanelAppURL.parent_path() / menuProgramName;
    installation.menuUnitFile = configuration.launchAgentPlistURL.parent_path() / (defaults.menuLabel + ".service");
    installation.installedUninstallScript = configuration.controlPanelAppURL.parent_path() / MacControlUninstallRunner::scriptRelativePath;
    installation.bundleDirectory = std::move(bundleDirectory);
    installation.programDirectory = std::move(programDirectory);
    return installation;
}

fs::path InstallerInstallation::scriptPath(std::string_view name) const {
    // The program's own scripts folder is tried before the bundle, and the first executable file
    // found wins.
    std::vector<fs::path> candidates{programDirectory / "scripts" / name};
    if (bundleDirectory) candidates.push_back(*bundleDirectory / "scripts" / name);
    for (const fs::path& candidate : candidates)
        if (isExecutableFile(candidate)) return candidate;
    // Only reached when no candidate is an executable file.
    throw InstallerError::scriptNotFound(name);
}

fs::path InstallerInstallation::uninstallScriptPath() const {
    // An installed uninstall script takes precedence, so the installation removes itself with its
    // own script, and the shipped copy is used only when that one is missing or not executable.
    if (isExecutableFile(installedUninstallScript)) return installedUninstallScript;
    return scriptPath(uninstallScriptName);
}

bool InstallerInstallation::installedControlAppExists() const { return existsAt(installedControlApp); }

bool InstallerInstallation::installedMenuAppExists() const { return existsAt(installedMenuApp); }

bool InstallerInstallation::installedMenuUnitStartsMenuApp() const {
    const auto text = readText(menuUnitFile);
    if (!text) return false;
    const auto program = unitExecStartProgram(*text, homeDirectory);
    // Both sides are normalized lexically, without touching the disk, so "/a/./b" matches "/a/b";
    // symlinks are not resolved.
    if (!program || program->lexically_normal() != installedMenuApp.lexically_normal()) return false;
    // fs::exists follows the wants link, so a link whose target is gone counts as not enabled.
    return existsAt(menuUnitFile.parent_path() / "graphical-session.target.wants" / menuUnitFile.filename());
}

std::vector<std::string> InstallerInstallation::missingComponents() const {
    std::vector<std::string> missing;
    // The names are appended in the same order as the checks, so the caller sees a stable list.
    if (!installedControlAppExists()) missing.emplace_back("Lumeko助手");
    if (!installedMenuAppExists()) missing.emplace_back("Lumeko菜单栏");
    if (!installedMenuUnitStartsMenuApp()) missing.emplace_back("菜单栏的自动启动项");
    return missing;
}

std::optional<fs::path> unitExecStartProgram(std::string_view unitText, const fs::path& homeDirectory) {
    std::optional<std::string> command;
    // Set only while the most recent section header was exactly "[Service]"; ExecStart= lines in
    // other sections are ignored.
    bool inService = false;
    std::istringstream lines{std::string(unitText)};
    for (std::string line; std::getline(lines, line);) {
        const std::string trimmed = trimmingWhitespaceAndNewlines(line);
        // Lines beginning with '#' or ';' are unit-file comments and are skipped.
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
        if (trimmed.front() == '[') {
            inService = trimmed == "[Service]";
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        // The key is trimmed before comparing, so "ExecStart = x" still matches.
        if (!inService || equals == std::string::npos || trimmingWhitespaceAndNewlines(trimmed.substr(0, equals)) != "ExecStart") continue;
        // An empty assignment resets the list; the last one counts.
        const std::string value = trimmingWhitespaceAndNewlines(trimmed.substr(equals + 1));
        // Each later ExecStart= replaces the earlier value, and an empty one clears it;
        // "ExecStart=/a" then "ExecStart=" leaves none.
        command = value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    if (!command) return std::nullopt;
    const auto word = firstWord(*command);
    // A leading '-', '@', ':', '+' or '!' is an executable prefix, and a command carrying one
    // yields none.
    if (!word || word->empty() || std::string_view("-@:+!").find(word->front()) != std::string_view::npos) return std::nullopt;
    const auto program = expandSpecifiers(*word, homeDirectory);
    // A relative program after expansion is rejected, so only absolute paths are ever compared
    // with the installed tray program.
    if (!program || program->front() != '/') return std::nullopt;
    return fs::path(*program);
}

} // namespace zephrin

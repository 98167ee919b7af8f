// The tray app's production wiring: its resource bundle, its configuration and its live collaborators
// (the loopback client, systemctl through the process runner, the clipboard, xdg-open, QMessageBox
// alerts and the debug log in the user's state folder). Call on the GUI thread of a QApplication.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "ZephrinDodIzozudMenu/BridgeMenuModelDependencies.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"

namespace zephrin::MenuComposition {

inline constexpr std::string_view bundleName = "ZephrinDodIzozud_ZephrinDodIzozudMenu.bundle";
inline constexpr std::string_view logFileName = "menu-app.debug.log";

// The app's resource bundle: beside the executable, in the installed resource folder, else the
// module's own resources; none when no candidate holds it.
std::optional<std::filesystem::path> resourceBundle();

// The debug log "menu-app.debug.log" in logDirectory.
MacControlFileLogger logger(const std::filesystem::path& logDirectory);

BridgeMenuModelDependencies liveDependencies(const MacControlConfiguration& configuration,
                                             std::shared_ptr<MacControlEventRecording> recorder, MacControlFileLogger logger);

} // namespace zephrin::MenuComposition

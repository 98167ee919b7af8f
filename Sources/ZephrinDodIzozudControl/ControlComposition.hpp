// The control app's production wiring: where its resource bundle is, and its live collaborators
// (the loopback client, systemctl through the process runner, xdg-open, QMessageBox alerts), all
// recording into one in-memory event recorder. Call on the GUI thread of a QApplication.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "ZephrinDodIzozudControl/ControlAppShell.hpp"
#include "ZephrinDodIzozudControl/ControlViewModelDependencies.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"

namespace zephrin::ControlComposition {

inline constexpr std::string_view bundleName = "ZephrinDodIzozud_ZephrinDodIzozudControl.bundle";

// The app's resource bundle: beside the executable, in the installed resource folder, else the
// module's own resources; none when no candidate holds it.
std::optional<std::filesystem::path> resourceBundle();

ControlViewModelDependencies liveDependencies(const MacControlConfiguration& configuration,
                                              std::shared_ptr<MacControlEventRecording> recorder);

ControlAppShellDependencies liveShellDependencies(const MacControlConfiguration& configuration);

} // namespace zephrin::ControlComposition

// The tray app's help alert: "Lumeko助手", the about text with the installed version and the one
// button "知道了", with the app's icon when its resource bundle has one. Use on the GUI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QPixmap>

namespace zephrin::MenuHelpPresenter {

// "app-icon.png", then "assets/app-icon.png" in bundle; none when neither loads as an image.
std::optional<QPixmap> bundledAppIcon(const std::optional<std::filesystem::path>& bundle);

void show(const std::string& version, const std::optional<std::filesystem::path>& bundle);

} // namespace zephrin::MenuHelpPresenter

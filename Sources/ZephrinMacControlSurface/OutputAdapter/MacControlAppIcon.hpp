// The app icon that a desktop program ships in its resource bundle. Header-only, so that the control
// library itself needs no Qt Gui: only the programs that include this link it. Use on the GUI thread.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>

#include <QPixmap>
#include <QString>

namespace zephrin::MacControlAppIcon {

// The first of names, inside bundle, that loads as an image; none without a bundle or when none loads.
inline std::optional<QPixmap> firstLoadable(const std::optional<std::filesystem::path>& bundle, std::initializer_list<const char*> names) {
    if (!bundle) return std::nullopt;
    for (const char* name : names) {
        QPixmap icon;
        if (icon.load(QString::fromStdString((*bundle / name).string()))) return icon;
    }
    return std::nullopt;
}

} // namespace zephrin::MacControlAppIcon

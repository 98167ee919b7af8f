#include "ZephrinDodIzozudMenu/MenuHelpPresenter.hpp"

#include <QMessageBox>

#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"

namespace zephrin::MenuHelpPresenter {

std::optional<QPixmap> bundledAppIcon(const std::optional<std::filesystem::path>& bundle) {
    if (!bundle) return std::nullopt;
    for (const char* name : {"app-icon.png", "assets/app-icon.png"}) {
        QPixmap icon;
        if (icon.load(QString::fromStdString((*bundle / name).string()))) return icon;
    }
    return std::nullopt;
}

void show(const std::string& version, const std::optional<std::filesystem::path>& bundle) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Lumeko助手"), QStringLiteral("Lumeko助手"));
    box.setInformativeText(QString::fromStdString(MacControlDisplayMapper::aboutText(version)));
    box.addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    if (const auto icon = bundledAppIcon(bundle)) box.setIconPixmap(icon->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.exec();
}

} // namespace zephrin::MenuHelpPresenter

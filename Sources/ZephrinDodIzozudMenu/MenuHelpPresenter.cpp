/*
 * Shows the help alert as a modal QMessageBox and loads the app icon that it and the application
 * window use.
 */
#include "ZephrinDodIzozudMenu/MenuHelpPresenter.hpp"

#include <QMessageBox>

#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlAppIcon.hpp"

namespace zephrin::MenuHelpPresenter {

std::optional<QPixmap> bundledAppIcon(const std::optional<std::filesystem::path>& bundle) {
    return MacControlAppIcon::firstLoadable(bundle, {"app-icon.png", "assets/app-icon.png"});
}

void show(const std::string& version, const std::optional<std::filesystem::path>& bundle) {
    // Both the window title and the main text are the app name; the about text, built from
    // version, goes below as informative text.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Lumeko助手"), QStringLiteral("Lumeko助手"));
    box.setInformativeText(QString::fromStdString(MacControlDisplayMapper::aboutText(version)));
    box.addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    // Without a loadable icon the box keeps its standard information icon; a found icon is scaled
    // to fit 64×64 and keeps its aspect ratio.
    if (const auto icon = bundledAppIcon(bundle)) box.setIconPixmap(icon->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.exec();
}

} // namespace zephrin::MenuHelpPresenter

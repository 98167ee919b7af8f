/*
 * Assembles the tray icon around the model and its menu content. It picks the icon image, shows
 * the menu on a right or left click, and turns the model's notices into tray balloon messages.
 */
#include "ZephrinDodIzozudMenu/ZephrinDodIzozudMenuApp.hpp"

#include <utility>

#include <QCursor>
#include <QIcon>

#include "ZephrinDodIzozudMenu/MenuHelpPresenter.hpp"

namespace zephrin {
namespace {

// The printer symbol of the bundle, else the desktop theme's printer icon.
QIcon trayIconImage(const std::optional<std::filesystem::path>& bundle) {
    if (bundle) {
        QIcon icon(QString::fromStdString((*bundle / "printer.svg").string()));
        // An SVG icon may report no available sizes, so a 22×22 render is tried as well; only when
        // both fail does the theme's printer icon take over.
        if (!icon.availableSizes().isEmpty() || !icon.pixmap(22, 22).isNull()) return icon;
    }
    return QIcon::fromTheme(QStringLiteral("printer"));
}

} // namespace

// The members are built in declaration order, bundle_, then model_, then content_, so content_
// receives a model that is already constructed. The help callback reads bundle_ and the version
// each time it is invoked.
ZephrinDodIzozudMenuApp::ZephrinDodIzozudMenuApp(BridgeMenuModelDependencies dependencies, std::optional<std::filesystem::path> bundle,
                                                 std::function<void()> quit, QObject* parent)
    : QObject(parent),
      bundle_(std::move(bundle)),
      model_(std::move(dependencies)),
      content_(model_, [this] { MenuHelpPresenter::show(model_.dependencies().configuration.bridgeVersion, bundle_); }, std::move(quit)) {
    trayIcon_.setIcon(trayIconImage(bundle_));
    trayIcon_.setToolTip(QStringLiteral("Lumeko"));
    trayIcon_.setContextMenu(content_.menu());
    // A left click opens the same menu, as a menu-bar item does.
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) content_.menu()->popup(QCursor::pos());
    });
    connect(&model_, &BridgeMenuModel::notice, this,
            [this](const QString& message) { trayIcon_.showMessage(QStringLiteral("Lumeko助手"), message, trayIcon_.icon(), 4000); });
}

ZephrinDodIzozudMenuApp::~ZephrinDodIzozudMenuApp() = default;

} // namespace zephrin

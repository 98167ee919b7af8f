// The tray app: one tray icon ("Lumeko", a printer) whose menu is the model's content, the help
// alert, and the tray's notices (the copy notice shows as a tray message, where it is seen after the
// menu has closed). Owns the model for the life of the process. Lives on the GUI thread of a
// QApplication.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QSystemTrayIcon>

#include "ZephrinDodIzozudMenu/BridgeMenuContent.hpp"
#include "ZephrinDodIzozudMenu/BridgeMenuModel.hpp"

namespace zephrin {

class ZephrinDodIzozudMenuApp : public QObject {
    Q_OBJECT

public:
    // bundle: the app's resources (tray icon and app icon); quit ends the program.
    ZephrinDodIzozudMenuApp(BridgeMenuModelDependencies dependencies, std::optional<std::filesystem::path> bundle,
                            std::function<void()> quit, QObject* parent = nullptr);
    ~ZephrinDodIzozudMenuApp() override;

    void show() { trayIcon_.show(); }
    BridgeMenuModel& model() { return model_; }
    BridgeMenuContent& content() { return content_; }
    QSystemTrayIcon& trayIcon() { return trayIcon_; }

private:
    std::optional<std::filesystem::path> bundle_;
    BridgeMenuModel model_;
    BridgeMenuContent content_;
    QSystemTrayIcon trayIcon_;
};

} // namespace zephrin

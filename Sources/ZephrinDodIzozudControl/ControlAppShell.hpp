// The control app's shell behind its Help menu: the about alert and the uninstall flow (ask, run the
// uninstall script on a pool thread so the window keeps drawing, report, and quit after a success).
// The alerts go through injected callbacks; the program passes QMessageBox ones. Lives on the GUI
// thread.
#pragma once

#include <functional>
#include <string>

#include <QObject>

#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"

namespace zephrin {

struct ControlAppShellDependencies {
    std::string version;                                    // of the installed system, from the runtime defaults
    MacControlUninstallRunner uninstallRunner;
    // A modal alert with one button "知道了".
    std::function<void(const std::string& title, const std::string& text)> inform;
    // A modal question with the buttons confirm (first) and "取消"; true for confirm.
    std::function<bool(const std::string& title, const std::string& text, const std::string& confirm)> ask;
    std::function<void()> quit;
};

class ControlAppShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUninstalling READ isUninstalling NOTIFY uninstallingChanged)

public:
    explicit ControlAppShell(ControlAppShellDependencies dependencies, QObject* parent = nullptr);

    // The about alert: the slogan and "版本 <version>".
    Q_INVOKABLE void showHelp() const;
    // Asks, then runs the uninstall script; a second call while it runs does nothing.
    Q_INVOKABLE void showUninstall();

    bool isUninstalling() const { return isUninstalling_; }

signals:
    void uninstallingChanged();

private:
    ControlAppShellDependencies dependencies_;
    bool isUninstalling_ = false;
};

} // namespace zephrin

// The installer's one window and its four actions. Shown, it runs the install script by itself; the
// installation counts as done only when the installed components are there and the service answers
// its health route, and the installer then quits. Without a user systemd the script cannot start the
// service now: with every component there that is a success whose start waits for the next login,
// shown with that note, and the window stays open so the note is read. It also checks the service and the installation,
// runs the uninstall script after a confirmation, and opens the guide. Scripts run on a pool thread
// and the health read is asynchronous, so the window keeps drawing. Lives on the GUI thread of a
// QApplication; owns its window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPixmap>
#include <QUrl>

#include "ZephrinDodIzozudInstaller/InstallerInstallation.hpp"
#include "ZephrinMacControlSurface/InputAdapter/MacControlDataLoading.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace zephrin {

struct InstallerTiming {
    std::chrono::milliseconds autoInstallDelay{350};
    std::chrono::milliseconds quitDelay{800};
    double healthTimeoutSeconds = 8;
    // After the install script, the service gets this many reads, this far apart, to answer.
    int postInstallHealthAttempts = 10;
    std::chrono::milliseconds postInstallHealthInterval{1000};
};

struct InstallerWindowDependencies {
    InstallerInstallation installation;
    QUrl healthURL;
    QUrl guideURL;
    std::shared_ptr<const MacControlDataLoading> dataLoader;
    // Runs a script without arguments and returns its output, or throws (InstallerCommand::run).
    std::function<std::string(const std::string& path)> runScript;
    // Whether the user's systemd runs, so the install script could start the service; blocks, and
    // is called on a pool thread after the install script.
    std::function<bool()> userSystemdRuns;
    MacControlGuideOpener guideOpener;
    // A modal alert "Lumeko助手" with the text and the one button "知道了".
    std::function<void(const std::string& text)> showError;
    // Asks "卸载Lumeko助手？"; true goes on with the uninstall.
    std::function<bool()> confirmUninstall;
    std::function<void()> quit;
    std::optional<QPixmap> appIcon;
    InstallerTiming timing{};
};

class InstallerWindowController : public QObject {
    Q_OBJECT

public:
    explicit InstallerWindowController(InstallerWindowDependencies dependencies, QObject* parent = nullptr);
    ~InstallerWindowController() override;

    // Shows the window and starts the install shortly after.
    void show();
    void install();
    void checkStatus();
    void uninstall();
    void openGuide() const;

    QWidget& window() const { return *window_; }
    QLabel& statusLabel() const { return *statusLabel_; }
    QLabel& detailLabel() const { return *detailLabel_; }
    QPushButton& installButton() const { return *installButton_; }
    QPushButton& checkButton() const { return *checkButton_; }
    QPushButton& uninstallButton() const { return *uninstallButton_; }
    QPushButton& guideButton() const { return *guideButton_; }
    QProgressBar& progress() const { return *progress_; }
    bool installButtonLocked() const { return installButtonLocked_; }

private:
    struct Health {
        enum class Kind { running, notRunning, unclear } kind;
        std::string text;   // the version when running, the transfer's failure when not running
    };
    struct Action {
        std::string busyTitle;
        std::string successTitle;
        std::string successDetail;
        bool locksInstallAfterSuccess = false;
        bool unlocksInstallAfterSuccess = false;
        bool terminatesAfterSuccess = false;
        bool verifiesInstallation = false;
        bool startDeferred = false;          // set after the script: no user systemd could start the service
        std::function<std::string()> work;   // runs on a pool thread
    };

    void buildWindow();
    void setBusy(const std::string& title);
    void enableButtons();
    void runAction(Action action);
    void succeed(const Action& action);
    void succeedWithDeferredStart();
    void fail(const std::string& message);
    void verifyInstallation(Action action, int attempt);
    void readHealth(std::function<void(Health)> completion) const;

    InstallerWindowDependencies dependencies_;
    std::unique_ptr<QWidget> window_;
    QLabel* statusLabel_ = nullptr;
    QLabel* detailLabel_ = nullptr;
    QPushButton* installButton_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    QPushButton* uninstallButton_ = nullptr;
    QPushButton* guideButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool installButtonLocked_ = false;
};

} // namespace zephrin

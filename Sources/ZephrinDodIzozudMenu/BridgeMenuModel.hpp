// The one state holder behind the tray menu: the service's state (title and detail lines), its
// printers and its pairing code, read from the service every 10 seconds over loopback, and the
// operations behind the menu's items (rescan, stop, renew and copy the code, open the control window
// and the guide). Lives on the GUI thread: loopback replies arrive through the event loop and
// systemctl runs on a pool thread, so nothing here blocks the menu. Every change emits changed().
// A running service is shown stopped only after two failed reads in a row; while it is shown stopped,
// the pairing line carries the failure's text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "ZephrinDodIzozudMenu/BridgeMenuModelDependencies.hpp"

namespace zephrin {

class BridgeMenuModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view copyNotice = "认证码已复制，2 分钟后会自动从剪贴板清除。";
    static constexpr std::string_view copyRefusedNotice = "没能复制认证码，请再试一次。";

    // Records the first log line, starts the first health read and the 10-second poll.
    explicit BridgeMenuModel(BridgeMenuModelDependencies dependencies, QObject* parent = nullptr);
    ~BridgeMenuModel() override;

    const std::string& title() const { return title_; }
    const std::string& detail() const { return detail_; }
    const std::vector<MacControlPrinterSummary>& queues() const { return queues_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<MacControlPairingState>& pairingState() const { return pairingState_; }
    // The text of the last failed pairing request, or the copy notice.
    const std::optional<std::string>& pairingError() const { return pairingError_; }
    bool isPairingBusy() const { return isPairingBusy_; }
    std::int64_t transientHealthFailureCount() const { return transientHealthFailureCount_; }
    bool hasHealthySnapshot() const { return hasHealthySnapshot_; }
    const BridgeMenuModelDependencies& dependencies() const { return dependencies_; }

    // One health read; on success the printer list and the pairing state are read as well. Does
    // nothing while a service action runs. onComplete, when given, runs once the read has ended.
    void refreshHealth(std::function<void()> onComplete = {});
    // Asks the running service to scan its printers again; when it does not answer, restarts its unit
    // instead, which starts a stopped service (it scans as it starts).
    void rescanPrinters();
    // Asks for confirmation, then stops the service's unit (a stopped service counts as stopped).
    void stopBridge();
    void showError(const std::string& message) const;

    void refreshPairingState();
    void refreshPairingCode();
    // Copies the code as the service sent it for 120 seconds; does nothing without a code.
    void copyPairingCode();

    // Starts the installed control program; an alert when it is not installed.
    void openControlPanel() const;
    void openGuide() const;

signals:
    void changed();
    // A short message the tray shows where the user sees it, outside the menu.
    void notice(const QString& message);

private:
    void refreshLocalPrinterStatus();
    void handleHealthFailure(const std::string& message, const std::string& finalTitle);
    void restartBridge();
    void beginServiceAction(const std::string& busyTitle);
    void failServiceAction(const std::string& message);
    void finishServiceAction(const std::string& successTitle, bool assumesStoppedAfterSuccess);
    void runPairingRequest(std::function<void(MacControlAPICompletion<MacControlPairingState>)> request);
    void log(const std::string& message) const { dependencies_.logger.record(message); }

    BridgeMenuModelDependencies dependencies_;
    std::string title_ = "正在检查Lumeko助手";
    std::string detail_ = "请稍候…";
    std::vector<MacControlPrinterSummary> queues_;
    bool isBusy_ = false;
    std::optional<MacControlPairingState> pairingState_;
    std::optional<std::string> pairingError_;
    bool isPairingBusy_ = false;
    QTimer refreshTimer_;
    std::int64_t transientHealthFailureCount_ = 0;
    bool hasHealthySnapshot_ = false;
};

} // namespace zephrin

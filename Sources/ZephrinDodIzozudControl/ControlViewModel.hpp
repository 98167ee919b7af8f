// The one state holder of the control window: the service's state, its printers and its pairing
// state, polled from the service every 10 seconds over loopback and fed through the control state
// reducer, and the operations behind every control (start, stop, rescan, capability refresh and the
// pairing actions). Lives on the GUI thread; systemctl runs on pool threads and the loopback replies
// arrive through the event loop, so nothing here blocks the window. Every change emits changed().
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "ZephrinDodIzozudControl/ControlRootPresenter.hpp"
#include "ZephrinDodIzozudControl/ControlViewModelDependencies.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlActivePrintJobSummary.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlStateSnapshot.hpp"

namespace zephrin {

class ControlViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serviceTitle READ serviceTitleText NOTIFY changed)
    Q_PROPERTY(QString serviceDetail READ serviceDetailText NOTIFY changed)
    Q_PROPERTY(bool serviceIsRunning READ serviceIsRunning NOTIFY changed)
    Q_PROPERTY(bool serviceSwitchIsOn READ serviceSwitchIsOn NOTIFY changed)
    Q_PROPERTY(QString serviceState READ serviceStateName NOTIFY changed)
    Q_PROPERTY(QVariantList queues READ queueItems NOTIFY changed)
    Q_PROPERTY(QString version READ versionText NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool isRefreshingPrinters READ isRefreshingPrinters NOTIFY changed)
    Q_PROPERTY(QStringList refreshingCapabilityQueueNames READ refreshingCapabilityQueueNameList NOTIFY changed)
    Q_PROPERTY(QString banner READ bannerText NOTIFY changed)
    Q_PROPERTY(QVariant pairingState READ pairingStateItem NOTIFY changed)
    Q_PROPERTY(QString pairingBanner READ pairingBannerText NOTIFY changed)
    Q_PROPERTY(bool isPairingActionBusy READ isPairingActionBusy NOTIFY changed)
    Q_PROPERTY(bool isPhoneDeviceManagementVisible READ isPhoneDeviceManagementVisible WRITE setPhoneDeviceManagementVisible NOTIFY changed)
    Q_PROPERTY(QString statusPillText READ statusPillText NOTIFY changed)
    Q_PROPERTY(QString statusPillColor READ statusPillColor NOTIFY changed)
    Q_PROPERTY(bool shouldShowStatusIssueCard READ shouldShowStatusIssueCard NOTIFY changed)
    Q_PROPERTY(int stateRevision READ stateRevision NOTIFY changed)

public:
    static constexpr std::string_view alertTitle = "Lumeko助手";

    // Starts the first refresh and the polling timers.
    explicit ControlViewModel(ControlViewModelDependencies dependencies, QObject* parent = nullptr);
    ~ControlViewModel() override;

    // The state as the reducer sees it, and what the window reads.
    MacControlStateSnapshot makeStateSnapshot() const;
    ControlWindowState windowState() const;
    const std::vector<MacControlPrinterSummary>& queues() const { return snapshot_.printers; }
    const std::optional<MacControlPairingState>& pairingState() const { return snapshot_.pairingState; }
    const std::optional<std::string>& banner() const { return snapshot_.banner; }
    const std::optional<std::string>& pairingBanner() const { return snapshot_.pairingBanner; }
    const std::vector<MacControlActivePrintJobSummary>& activeJobs() const { return activeJobs_; }
    MacControlServiceState serviceState() const { return snapshot_.serviceState; }
    const std::string& serviceTitle() const { return snapshot_.serviceTitle; }
    const std::string& serviceDetail() const { return snapshot_.serviceDetail; }
    const std::string& version() const { return snapshot_.version; }
    bool serviceIsRunning() const { return snapshot_.serviceIsRunning; }
    bool serviceSwitchIsOn() const { return snapshot_.serviceSwitchIsOn; }
    bool isBusy() const { return isBusy_; }
    bool isRefreshingPrinters() const { return isRefreshingPrinters_; }
    const std::set<std::string>& refreshingCapabilityQueueNames() const { return refreshingCapabilityQueueNames_; }
    bool isPairingActionBusy() const { return isPairingActionBusy_; }
    bool isPhoneDeviceManagementVisible() const { return isPhoneDeviceManagementVisible_; }
    std::optional<std::chrono::system_clock::time_point> printerStatusCheckingStartedAt() const { return printerStatusCheckingStartedAt_; }
    const ControlViewModelDependencies& dependencies() const { return dependencies_; }

    // Health refresh: calls onComplete once when it is skipped or has ended.
    void refresh(std::function<void()> onComplete);

    Q_INVOKABLE void refresh() { refresh(std::function<void()>()); }
    Q_INVOKABLE void startService();
    Q_INVOKABLE void stopService();
    Q_INVOKABLE void recheckStatus();
    Q_INVOKABLE void refreshPrinterCapability(const QString& queueName);
    Q_INVOKABLE void refreshPairingState(bool loadPairedDevices);
    Q_INVOKABLE void refreshPairingCode();
    Q_INVOKABLE void setPairingAllowed(bool allowed);
    Q_INVOKABLE void removePairedDevice(const QString& deviceID);
    Q_INVOKABLE void removeAllPairedDevices();
    // The header's phone button: opens the phone sheet and reads the pairing state while the service runs.
    Q_INVOKABLE void showPhoneDeviceManagement();
    Q_INVOKABLE void openGuide() const;

    // The window's time-dependent decisions. tick (the window's 5-second counter) and revision (the
    // stateRevision property) are not used: a binding that passes them is evaluated again on every
    // tick and every change.
    Q_INVOKABLE QString mainContentID(int tick = 0, int revision = 0) const;
    Q_INVOKABLE QString statusOverviewMessage(int tick = 0, int revision = 0) const;
    Q_INVOKABLE QVariantMap loadingTexts(int tick = 0, int revision = 0) const;
    Q_INVOKABLE QString lastPrintedText(const QVariant& lastPrintedAt) const;
    Q_INVOKABLE QString lastSeenText(const QString& lastSeenAt) const;

    QString statusPillText() const;
    QString statusPillColor() const;
    bool shouldShowStatusIssueCard() const;
    // Grows by one with every change.
    int stateRevision() const { return stateRevision_; }
    void setPhoneDeviceManagementVisible(bool visible);

signals:
    void changed();

private:
    void apply(const MacControlStateSnapshot& snapshot);
    void refreshLocalPrinterStatus(std::function<void()> onComplete);
    void updatePrinterStatusCheckingState(const std::vector<MacControlPrinterSummary>& printers);
    void handleHealthFailure(const std::string& message, MacControlServiceState finalState, std::function<void()> onComplete);
    void applyHealthyService(const BridgeHealthResponse& health, std::function<void()> onComplete);
    void checkStoppedServiceQuietly();
    bool isShownStopped() const;

    void stopServiceAfterConfirmation();
    struct Action {
        std::string busyTitle;
        std::string success;
        bool suppressTimeoutError = false;
        bool assumeStoppedAfterSuccess = false;
        std::optional<std::string> busyDetail;
        std::function<void()> afterFinish;
        std::function<void()> work;   // runs on a pool thread
    };
    void runAction(Action action);
    void finishAction(const Action& action);
    void rescanPrinters();
    void schedulePostRecheckPrinterStatusRefresh();
    void showError(const std::string& message) const;
    void runPairingManagementRequest(std::function<void(MacControlAPICompletion<MacControlPairingState>)> request);
    void stopStartServiceMessageTimer();

    // QML-facing readers.
    QString serviceTitleText() const;
    QString serviceDetailText() const;
    QString serviceStateName() const;
    QVariantList queueItems() const;
    QString versionText() const;
    QStringList refreshingCapabilityQueueNameList() const;
    QString bannerText() const;
    QVariant pairingStateItem() const;
    QString pairingBannerText() const;

    ControlViewModelDependencies dependencies_;
    MacControlStateSnapshot snapshot_;
    std::vector<MacControlActivePrintJobSummary> activeJobs_;
    bool isBusy_ = false;
    bool isRefreshingPrinters_ = false;
    std::set<std::string> refreshingCapabilityQueueNames_;
    bool isPairingActionBusy_ = false;
    bool isPhoneDeviceManagementVisible_ = false;
    std::optional<std::chrono::system_clock::time_point> printerStatusCheckingStartedAt_;
    QTimer refreshTimer_;
    QTimer stoppedCheckTimer_;
    QTimer startServiceMessageTimer_;
    int startServiceMessageIndex_ = 0;
    int stateRevision_ = 0;
};

} // namespace zephrin

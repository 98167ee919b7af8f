/*
 * Drives the control window. It keeps one MacControlStateSnapshot plus its own busy flags, updates
 * them from loopback health, printer and pairing calls and from service actions run in the
 * background, and emits changed after each update so the window's getters recompute. Every
 * asynchronous completion is wrapped by guarded, so one that arrives after the model is gone does
 * nothing. A health success leads to a printer read and then a pairing read, and a health failure
 * leads to a unit check off the GUI thread. A service action ends in a settle delay and then
 * either a refresh or the stopped state.
 */
#include "ZephrinDodIzozudControl/ControlViewModel.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <QPointer>

#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorMapper.hpp"
#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

namespace zephrin {
namespace {

namespace Reducer = MacControlStateReducer;

// The two texts the start detail alternates between while a start waits. Index 0 is the one shown
// first.
constexpr std::array<const char*, 2> startingTexts{"正在开启Lumeko助手服务…", "在家，就可以轻松打印好照片。"};
constexpr const char* missingConfigurationMessage = "没有找到启动配置，请重新运行安装器。";

QString qText(const std::string& text) { return QString::fromStdString(text); }
// A string_view need not be null-terminated, so the UTF-8 conversion takes the explicit size.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string apiMessage(const MacControlAPIError& error, std::string_view fallback) { return MacControlErrorMapper::userMessage(error, fallback); }

// Runs completion only while the model still exists.
template <class Model, class Function>
auto guarded(Model* model, Function function) {
    // The QPointer becomes null once the QObject is destroyed and is checked on every call, so a
    // late network or background completion is dropped. The lambda is mutable so that it can call
    // a non-const stored function.
    return [model = QPointer<Model>(model), function = std::move(function)](auto&&... arguments) mutable {
        if (model) function(std::forward<decltype(arguments)>(arguments)...);
    };
}

// Empty callbacks are allowed wherever onComplete is optional.
void call(const std::function<void()>& callback) {
    if (callback) callback();
}

} // namespace

ControlViewModel::ControlViewModel(ControlViewModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // Connected first, so the window's bindings read the new revision.
    connect(this, &ControlViewModel::changed, this, [this] { ++stateRevision_; });
    snapshot_.serviceTitle = "正在检查Lumeko助手";
    snapshot_.serviceDetail = "正在读取本机状态…";
    // The installed version until a running service reports its own: a stopped service still has one.
    snapshot_.version = dependencies_.configuration.bridgeVersion.empty() ? "未知版本" : dependencies_.configuration.bridgeVersion;
    // The first refresh runs inside the constructor, before the timers start. Signals emitted here
    // reach only the revision counter connected above.
    refresh();
    refreshTimer_.setInterval(dependencies_.timing.refreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    // The periodic refresh skips itself while busy or shown stopped. In the stopped case the quiet
    // check on the second timer does the polling.
    refreshTimer_.start();
    stoppedCheckTimer_.setInterval(dependencies_.timing.stoppedCheckInterval);
    connect(&stoppedCheckTimer_, &QTimer::timeout, this, [this] { checkStoppedServiceQuietly(); });
    stoppedCheckTimer_.start();
    startServiceMessageTimer_.setInterval(dependencies_.timing.startMessageInterval);
    connect(&startServiceMessageTimer_, &QTimer::timeout, this, [this] {
        // The rotation runs only while a start is pending. After a start ends, the timer may still
        // fire, but it leaves the detail alone.
        if (!isBusy_ || !snapshot_.serviceSwitchIsOn || snapshot_.serviceIsRunning) return;
        // The index alternates between the two texts: from 0 it goes to 1, and from 1 back to 0.
        startServiceMessageIndex_ = (startServiceMessageIndex_ + 1) % 2;
        snapshot_.serviceDetail = startingTexts[static_cast<std::size_t>(startServiceMessageIndex_)];
        emit changed();
    });
}

ControlViewModel::~ControlViewModel() = default;

// Returns a copy. Reducers edit the copy, and apply or a direct assignment installs it whole.
MacControlStateSnapshot ControlViewModel::makeStateSnapshot() const { return snapshot_; }

void ControlViewModel::apply(const MacControlStateSnapshot& snapshot) {
    snapshot_ = snapshot;
    emit changed();
}

ControlWindowState ControlViewModel::windowState() const {
    // Positional aggregate initialisation, so the order must match ControlWindowState's fields.
    // hasBanner is derived from whether a banner is set.
    return ControlWindowState{snapshot_.serviceIsRunning, snapshot_.serviceSwitchIsOn, snapshot_.serviceState, snapshot_.serviceDetail,
                              snapshot_.printers,         isBusy_,                      isRefreshingPrinters_, snapshot_.banner.has_value(),
                              printerStatusCheckingStartedAt_};
}

bool ControlViewModel::isShownStopped() const {
    // Shown stopped means offline, the switch off and no healthy snapshot. refresh holds back in
    // this state, and only checkStoppedServiceQuietly asks the service until the user starts it.
    return snapshot_.serviceState == MacControlServiceState::offline && !snapshot_.serviceSwitchIsOn && !snapshot_.hasHealthySnapshot;
}

// ---- Health refresh ----

void ControlViewModel::refresh(std::function<void()> onComplete) {
    // A service action or a rescan refreshes by itself when it ends; a stopped service is only
    // checked quietly until the user starts it.
    if (isBusy_ || isShownStopped()) {
        // onComplete still runs on the early return, so a caller waiting on it is not left
        // hanging.
        call(onComplete);
        return;
    }
    // Without a healthy snapshot the window shows the checking texts. With one, the previous state
    // stays on screen while the request runs.
    if (!snapshot_.hasHealthySnapshot) {
        snapshot_.serviceState = MacControlServiceState::checking;
        snapshot_.serviceTitle = "正在检查Lumeko助手";
        snapshot_.serviceDetail = "请稍候…";
        emit changed();
    }
    dependencies_.localControlClient->health(guarded(this, [this, onComplete](MacControlAPIResult<BridgeHealthResponse> result) {
        if (result.hasValue()) {
            applyHealthyService(result.value(), onComplete);
            return;
        }
        // A response that could not be understood becomes the error state. Any other API failure
        // becomes offline.
        const MacControlServiceState finalState = result.error().errorCase() == MacControlAPIError::Case::invalidResponse
            ? MacControlServiceState::error
            : MacControlServiceState::offline;
        handleHealthFailure(apiMessage(result.error(), "Lumeko助手返回了无法识别的状态。"), finalState, onComplete);
    }));
}

// onComplete runs once the printer read has been applied. The pairing read is started at that
// point but not awaited. Pairing loads the device list only while device management is open.
void ControlViewModel::applyHealthyService(const BridgeHealthResponse& health, std::function<void()> onComplete) {
    MacControlStateSnapshot snapshot = makeStateSnapshot();
    Reducer::applyingHealthyService(health, snapshot);
    apply(snapshot);
    refreshLocalPrinterStatus([this, onComplete] {
        refreshPairingState(isPhoneDeviceManagementVisible_);
        call(onComplete);
    });
}

void ControlViewModel::handleHealthFailure(const std::string& message, MacControlServiceState finalState, std::function<void()> onComplete) {
    // systemctl answers on a pool thread: the window keeps drawing meanwhile.
    auto unitIsActive = std::make_shared<bool>(false);
    runInBackground([controller = dependencies_.launchAgentController, label = dependencies_.configuration.bridgeLabel, unitIsActive] {
        *unitIsActive = controller.isRunning(label);
    }, guarded(this, [this, message, finalState, onComplete, unitIsActive](std::exception_ptr) {
        MacControlStateSnapshot snapshot = makeStateSnapshot();
        // An active unit whose health check fails is handed to the transient-failure reducer. The
        // jobs and the other local state are kept.
        if (*unitIsActive) {
            Reducer::applyingTransientHealthFailure(message, snapshot);
            apply(snapshot);
        } else {
            // When the unit is inactive, the active jobs are cleared. If the reducer left the
            // service not running, device management also closes and the printer-checking clock is
            // cleared.
            Reducer::applyingHealthFailure(message, finalState, snapshot);
            snapshot_ = snapshot;
            activeJobs_.clear();
            if (!snapshot_.serviceIsRunning) {
                isPhoneDeviceManagementVisible_ = false;
                printerStatusCheckingStartedAt_.reset();
            }
            emit changed();
        }
        call(onComplete);
    }));
}

void ControlViewModel::checkStoppedServiceQuietly() {
    // A failure here stays silent. The condition is checked again when the answer arrives, because
    // the user may have started an action in between.
    if (!isShownStopped() || isBusy_) return;
    dependencies_.localControlClient->health(guarded(this, [this](MacControlAPIResult<BridgeHealthResponse> result) {
        if (result.hasValue() && isShownStopped() && !isBusy_) applyHealthyService(result.value(), {});
    }));
}

void ControlViewModel::refreshLocalPrinterStatus(std::function<void()> onComplete) {
    dependencies_.localControlClient->localPrinters(guarded(this, [this, onComplete](MacControlAPIResult<MacControlPrinterList> result) {
        MacControlStateSnapshot snapshot = makeStateSnapshot();
        // A failed read goes through its own reducer. Either way the jobs are cleared, the
        // checking clock is updated and onComplete runs.
        if (result.hasValue()) Reducer::applyingPrinters(result.value(), dependencies_.configuration.maxVisiblePrinters, snapshot);
        else Reducer::applyingPrinterReadFailure(snapshot);
        snapshot_ = snapshot;
        activeJobs_.clear();
        updatePrinterStatusCheckingState(snapshot_.printers);
        emit changed();
        call(onComplete);
    }));
}

void ControlViewModel::updatePrinterStatusCheckingState(const std::vector<MacControlPrinterSummary>& printers) {
    // The clock starts at the first unknown status and keeps its start time while any printer
    // stays unknown, so the 60 s limit counts from the first unknown, not the latest read. It
    // resets once no printer is unknown.
    const bool anyUnknown = std::any_of(printers.begin(), printers.end(), [](const auto& printer) { return printer.status == "unknown"; });
    if (!anyUnknown) printerStatusCheckingStartedAt_.reset();
    else if (!printerStatusCheckingStartedAt_) printerStatusCheckingStartedAt_ = dependencies_.now();
}

// ---- Service actions ----

void ControlViewModel::stopStartServiceMessageTimer() { startServiceMessageTimer_.stop(); }

void ControlViewModel::startService() {
    // Stopping the timer and resetting the index makes every start begin on the first text with a
    // full interval.
    stopStartServiceMessageTimer();
    startServiceMessageIndex_ = 0;
    snapshot_.serviceSwitchIsOn = true;
    snapshot_.serviceState = MacControlServiceState::checking;
    snapshot_.serviceTitle = "正在开启Lumeko助手";
    snapshot_.serviceDetail = startingTexts[0];
    emit changed();
    startServiceMessageTimer_.start();
    const MacControlConfiguration& configuration = dependencies_.configuration;
    // The work restarts the unit with the label and unit path, and throws the
    // missing-configuration message. After success the start goes through a refresh rather than an
    // assumed state, and afterFinish stops the text rotation.
    runAction(Action{
        "正在启动Lumeko助手…", "Lumeko助手已启动。", true, false, std::string(startingTexts[0]),
        [this] { stopStartServiceMessageTimer(); },
        [controller = dependencies_.launchAgentController, label = configuration.bridgeLabel, unit = configuration.launchAgentPlistURL] {
            controller.restart(label, unit, missingConfigurationMessage);
        }});
}

void ControlViewModel::stopService() {
    // The question is asked only when jobs are active and a confirm callback exists. If the user
    // declines, nothing changes.
    if (!activeJobs_.empty() && dependencies_.confirmStopWhilePrinting && !dependencies_.confirmStopWhilePrinting()) return;
    stopServiceAfterConfirmation();
}

void ControlViewModel::stopServiceAfterConfirmation() {
    // The switch goes off before the action, so the start-under-way rule cannot match during a
    // stop.
    snapshot_.serviceSwitchIsOn = false;
    emit changed();
    runAction(Action{"正在停止Lumeko助手…", "Lumeko助手已停止。", false, true, std::nullopt, {},
                     [controller = dependencies_.launchAgentController, unit = dependencies_.configuration.launchAgentPlistURL] {
                         controller.stop(unit, true);
                     }});
}

void ControlViewModel::runAction(Action action) {
    isBusy_ = true;
    // A running service stays shown as running during the action; otherwise it shows as checking.
    snapshot_.serviceState = snapshot_.serviceIsRunning ? MacControlServiceState::running : MacControlServiceState::checking;
    snapshot_.serviceTitle = action.busyTitle;
    // Without a busy detail, a switch that is on shows the first start text, and a switch that is
    // off shows a wait text.
    snapshot_.serviceDetail = action.busyDetail.value_or(snapshot_.serviceSwitchIsOn ? startingTexts[0] : "请稍候…");
    emit changed();
    // Function arguments are evaluated in an unspecified order, so work is copied out first.
    // Reading action.work inside the call could otherwise see the action after it was moved into
    // the completion.
    auto work = action.work;
    runInBackground(std::move(work), guarded(this, [this, action = std::move(action)](std::exception_ptr error) {
        const ControlViewModelTiming& timing = dependencies_.timing;
        if (!error) {
            // Example: the start action (timeout suppressed, not assumed stopped) waits
            // startSettleDelay, and the stop action waits stopSettleDelay.
            const auto settle = action.suppressTimeoutError && !action.assumeStoppedAfterSuccess ? timing.startSettleDelay : timing.stopSettleDelay;
            QTimer::singleShot(settle, this, [this, action] { finishAction(action); });
            return;
        }
        // Only a timeout on an action that suppresses timeouts takes this path. Every other error
        // becomes a banner and an alert.
        if (action.suppressTimeoutError && MacControlErrorMapper::isTimeout(error)) {
            // A slow start is not a failure: keep showing progress, then ask the service.
            snapshot_.banner.reset();
            snapshot_.serviceState = MacControlServiceState::checking;
            snapshot_.serviceTitle = action.busyTitle;
            snapshot_.serviceDetail = action.busyDetail.value_or(startingTexts[0]);
            emit changed();
            // isBusy_ stays set until the delay ends, so the timer-driven refresh, which returns
            // early while busy, cannot run before this one.
            QTimer::singleShot(timing.startSettleDelay, this, [this, action] {
                isBusy_ = false;
                emit changed();
                refresh(action.afterFinish);
            });
            return;
        }
        // The flag is cleared and the banner announced before the alert. The refresh after the
        // alert then reads the real state.
        isBusy_ = false;
        const std::string message = MacControlErrorMapper::userMessage(error, "操作失败，请稍后重试。");
        snapshot_.banner = message;
        emit changed();
        showError(message);
        refresh(action.afterFinish);
    }));
}

void ControlViewModel::finishAction(const Action& action) {
    isBusy_ = false;
    // The success text becomes the banner in both branches.
    snapshot_.banner = action.success;
    // A start is confirmed by a refresh. A stop trusts the command and installs the stopped state
    // without asking the service, and afterFinish is skipped on this path.
    if (!action.assumeStoppedAfterSuccess) {
        emit changed();
        refresh(action.afterFinish);
        return;
    }
    MacControlStateSnapshot snapshot = makeStateSnapshot();
    Reducer::applyingStoppedService(snapshot);
    snapshot_ = snapshot;
    activeJobs_.clear();
    isPhoneDeviceManagementVisible_ = false;
    printerStatusCheckingStartedAt_.reset();
    emit changed();
}

void ControlViewModel::showError(const std::string& message) const {
    if (dependencies_.showError) dependencies_.showError(message);
}

void ControlViewModel::recheckStatus() {
    // A running service gets a printer rescan; any other state gets a plain health refresh.
    if (snapshot_.serviceIsRunning) rescanPrinters();
    else refresh();
}

void ControlViewModel::rescanPrinters() {
    // isBusy_ holds off the periodic refresh and the quiet check during the rescan.
    isBusy_ = true;
    isRefreshingPrinters_ = true;
    snapshot_.serviceTitle = "正在重新检查打印机";
    snapshot_.serviceDetail = "正在重新读取打印机列表…";
    emit changed();
    dependencies_.localControlClient->refreshLocalPrinters(guarded(this, [this](MacControlAPIResult<MacControlPrinterList> result) {
        if (result.hasValue()) {
            MacControlStateSnapshot snapshot = makeStateSnapshot();
            Reducer::applyingPrinters(result.value(), dependencies_.configuration.maxVisiblePrinters, snapshot);
            snapshot_ = snapshot;
            activeJobs_.clear();
            snapshot_.banner = "已重新检查打印机。";
            updatePrinterStatusCheckingState(snapshot_.printers);
            // A successful rescan is followed by two delayed printer reads.
            schedulePostRecheckPrinterStatusRefresh();
        } else {
            const std::string message = apiMessage(result.error(), "重新检查失败，请稍后重试。");
            snapshot_.banner = message;
            emit changed();
            showError(message);
        }
        isBusy_ = false;
        isRefreshingPrinters_ = false;
        // The clock is cleared after either outcome, including the value set just above. A printer
        // still unknown then shows the checking transition with no time limit until the next
        // printer read starts the clock again.
        printerStatusCheckingStartedAt_.reset();
        emit changed();
        // Only a failure is followed by a health refresh. It runs after the flags are cleared, so
        // it is not skipped as busy.
        if (!result.hasValue()) refresh();
    }));
}

void ControlViewModel::schedulePostRecheckPrinterStatusRefresh() {
    // Each delayed read is dropped if the service is no longer running when it fires.
    for (const auto delay : {dependencies_.timing.firstFollowUpRefresh, dependencies_.timing.secondFollowUpRefresh})
        QTimer::singleShot(delay, this, [this] {
            if (snapshot_.serviceIsRunning) refreshLocalPrinterStatus({});
        });
}

void ControlViewModel::refreshPrinterCapability(const QString& queueName) {
    const std::string queue = queueName.toStdString();
    // Only one capability refresh runs per queue at a time. The set also tells the window which
    // rows show progress.
    if (refreshingCapabilityQueueNames_.contains(queue)) return;
    refreshingCapabilityQueueNames_.insert(queue);
    emit changed();
    dependencies_.localControlClient->refreshPrinterCapability(
        queue, guarded(this, [this, queue](MacControlAPIResult<MacControlPrinterSummary> result) {
            if (result.hasValue()) {
                const MacControlPrinterSummary& printer = result.value();
                auto& printers = snapshot_.printers;
                const auto found = std::find_if(printers.begin(), printers.end(), [&](const auto& shown) { return shown.queueName == queue; });
                // The answer replaces the row of the same queue only if that queue is still
                // listed. The banner names the printer by its display name, or by its queue name
                // when that is empty.
                if (found != printers.end()) *found = printer;
                snapshot_.banner = "已更新 " + (printer.displayName.empty() ? printer.queueName : printer.displayName) + " 的打印机信息。";
            } else {
                snapshot_.banner = apiMessage(result.error(), "更新打印机能力失败，请稍后重试。");
            }
            refreshingCapabilityQueueNames_.erase(queue);
            emit changed();
        }));
}

// ---- Pairing ----

void ControlViewModel::refreshPairingState(bool loadPairedDevices) {
    // Every pairing call goes through runPairingManagementRequest, which sends a request only
    // while the service runs and handles every answer the same way.
    runPairingManagementRequest([client = dependencies_.localControlClient, loadPairedDevices](auto done) {
        client->pairingStatus(loadPairedDevices, std::move(done));
    });
}

void ControlViewModel::refreshPairingCode() {
    runPairingManagementRequest([client = dependencies_.localControlClient](auto done) { client->refreshPairingCode(std::move(done)); });
}

void ControlViewModel::setPairingAllowed(bool allowed) {
    runPairingManagementRequest(
        [client = dependencies_.localControlClient, allowed](auto done) { client->setPairingAllowed(allowed, std::move(done)); });
}

void ControlViewModel::removePairedDevice(const QString& deviceID) {
    runPairingManagementRequest([client = dependencies_.localControlClient, id = deviceID.toStdString()](auto done) {
        client->removePairedDevice(id, std::move(done));
    });
}

void ControlViewModel::removeAllPairedDevices() {
    runPairingManagementRequest([client = dependencies_.localControlClient](auto done) { client->removeAllPairedDevices(std::move(done)); });
}

void ControlViewModel::runPairingManagementRequest(std::function<void(MacControlAPICompletion<MacControlPairingState>)> request) {
    // Pairing is only talked about while the service runs.
    if (!snapshot_.serviceIsRunning) {
        // With a stopped service the pairing state is dropped and no request is sent.
        snapshot_.pairingState.reset();
        emit changed();
        return;
    }
    // Requests are not queued: when two overlap, the first to finish clears the busy flag.
    isPairingActionBusy_ = true;
    emit changed();
    request(guarded(this, [this](MacControlAPIResult<MacControlPairingState> result) {
        if (result.hasValue()) {
            snapshot_.pairingState = result.value();
            snapshot_.pairingBanner.reset();
        } else {
            // A failure keeps the last pairing state and sets only the pairing banner.
            snapshot_.pairingBanner = apiMessage(result.error(), "暂时无法读取手机认证状态。");
        }
        isPairingActionBusy_ = false;
        emit changed();
    }));
}

void ControlViewModel::showPhoneDeviceManagement() {
    if (!snapshot_.serviceIsRunning) return;
    setPhoneDeviceManagementVisible(true);
    // false asks for the pairing status without loading the device list.
    refreshPairingState(false);
}

void ControlViewModel::setPhoneDeviceManagementVisible(bool visible) {
    // Emits only on a real change.
    if (isPhoneDeviceManagementVisible_ == visible) return;
    isPhoneDeviceManagementVisible_ = visible;
    emit changed();
}

void ControlViewModel::openGuide() const { dependencies_.guideOpener.open(dependencies_.configuration.guideURL); }

// ---- What the window reads ----

QString ControlViewModel::mainContentID(int, int) const { return qText(ControlRootPresenter::mainContentID(windowState(), dependencies_.now())); }

// The two int parameters are ignored. The result depends on the snapshot, the busy flags and the
// time from dependencies_.now().
QString ControlViewModel::statusOverviewMessage(int, int) const {
    return qText(ControlRootPresenter::statusOverviewMessage(windowState(), dependencies_.now()));
}

QVariantMap ControlViewModel::loadingTexts(int, int) const {
    const ControlWindowState state = windowState();
    // mainContentID() with its default arguments recomputes the content, so the texts follow the
    // same decision as the main view.
    const auto [title, detail] = ControlRootPresenter::loadingTexts(mainContentID().toStdString(), state);
    return {{"title", qText(title)}, {"detail", qText(detail)}};
}

QString ControlViewModel::lastPrintedText(const QVariant& lastPrintedAt) const {
    // A null or invalid variant means no print time is known.
    const std::optional<std::string> text =
        lastPrintedAt.isNull() || !lastPrintedAt.isValid() ? std::nullopt : std::optional(lastPrintedAt.toString().toStdString());
    return qText(MacControlDisplayMapper::lastPrintedText(text, dependencies_.now()));
}

QString ControlViewModel::lastSeenText(const QString& lastSeenAt) const {
    return qText(MacControlDisplayMapper::lastSeenText(lastSeenAt.toStdString(), dependencies_.now()));
}

QString ControlViewModel::statusPillText() const { return qText(ControlRootPresenter::statusPillText(windowState())); }
QString ControlViewModel::statusPillColor() const { return qText(ControlRootPresenter::statusPillColor(windowState())); }
bool ControlViewModel::shouldShowStatusIssueCard() const { return ControlRootPresenter::shouldShowStatusIssueCard(windowState()); }

QString ControlViewModel::serviceTitleText() const { return qText(snapshot_.serviceTitle); }
QString ControlViewModel::serviceDetailText() const { return qText(snapshot_.serviceDetail); }
QString ControlViewModel::versionText() const { return qText(snapshot_.version); }
QString ControlViewModel::bannerText() const { return snapshot_.banner ? qText(*snapshot_.banner) : QString(); }
QString ControlViewModel::pairingBannerText() const { return snapshot_.pairingBanner ? qText(*snapshot_.pairingBanner) : QString(); }

QString ControlViewModel::serviceStateName() const {
    switch (snapshot_.serviceState) {
    case MacControlServiceState::checking: return QStringLiteral("checking");
    case MacControlServiceState::running: return QStringLiteral("running");
    case MacControlServiceState::offline: return QStringLiteral("offline");
    case MacControlServiceState::error: return QStringLiteral("error");
    }
    // Reached only for a value outside the enum's four cases.
    return QStringLiteral("checking");
}

QVariantList ControlViewModel::queueItems() const {
    QVariantList items;
    for (const MacControlPrinterSummary& printer : snapshot_.printers)
        items.push_back(QVariantMap{
            {"queueName", qText(printer.queueName)},
            {"title", qText(printer.displayName.empty() ? printer.queueName : printer.displayName)},
            {"modelName", qText(printer.modelName)},
            {"status", qText(printer.status)},
            {"statusText", qText(printer.statusText())},
            {"statusColor", qText(ControlRootPresenter::printerStatusColor(printer.status))},
            {"printerType", qText(printer.printerType)},
            {"connectionMethod", qText(printer.connectionMethod)},
            {"lastPrintedAt", printer.lastPrintedAt ? QVariant(qText(*printer.lastPrintedAt)) : QVariant()},
        });
    return items;
}

QStringList ControlViewModel::refreshingCapabilityQueueNameList() const {
    QStringList names;
    for (const std::string& name : refreshingCapabilityQueueNames_) names.push_back(qText(name));
    return names;
}

QVariant ControlViewModel::pairingStateItem() const {
    // Without a pairing state the window gets an invalid QVariant.
    if (!snapshot_.pairingState) return {};
    const MacControlPairingState& state = *snapshot_.pairingState;
    QVariantList devices;
    for (const MacControlPairedDevice& device : state.pairedDevices)
        devices.push_back(QVariantMap{{"deviceID", qText(device.deviceID)},
                                      {"deviceName", qText(device.deviceName)},
                                      {"clientAddress", qText(device.clientAddress)},
                                      {"pairedAt", qText(device.pairedAt)},
                                      {"lastSeenAt", qText(device.lastSeenAt)}});
    return QVariantMap{{"pairingCode", qText(state.pairingCode)},
                       {"displayCode", qText(state.displayCode())},
                       {"pairingAllowed", state.pairingAllowed},
                       {"deviceCount", static_cast<qlonglong>(state.deviceCount)},
                       {"pairedDevicesLoaded", state.pairedDevicesLoaded},
                       {"pairedDevices", devices}};
}

} // namespace zephrin

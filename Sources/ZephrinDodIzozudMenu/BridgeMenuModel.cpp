/*
 * Holds the tray's view of the local service and keeps it current. A timer calls refreshHealth
 * every refreshInterval, and each healthy reply chains a printer read and a pairing read. Service
 * actions go through beginServiceAction and end in finishServiceAction or failServiceAction, and
 * isBusy_ makes refreshHealth skip while one runs. Every state change emits changed. All client
 * and background completions pass through guarded, so they do nothing once the model is gone.
 * pairingError_ carries both pairing failures and the copy notice.
 */
#include "ZephrinDodIzozudMenu/BridgeMenuModel.hpp"

#include <utility>

#include <QPointer>

#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorMapper.hpp"
#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

namespace zephrin {
namespace {

constexpr const char* checkingTitle = "正在检查Lumeko助手";
constexpr const char* waitDetail = "请稍候…";
constexpr double copyExpirySeconds = 120;

// Runs function only while the model still exists.
template <class Function>
auto guarded(BridgeMenuModel* model, Function function) {
    // The QPointer turns null when the model is destroyed. mutable lets a wrapped lambda with
    // mutable state be called.
    return [model = QPointer<BridgeMenuModel>(model), function = std::move(function)](auto&&... arguments) mutable {
        if (model) function(std::forward<decltype(arguments)>(arguments)...);
    };
}

// "<version> · <uptime>", with "未知版本" and "运行中" for what the reply leaves out.
std::string runningDetail(const BridgeHealthResponse& health) {
    // With no version and no uptime this gives "未知版本 · 运行中"; with both, the version and
    // formatUptime's text.
    return health.version.value_or("未知版本") + " · " +
           (health.uptimeSeconds ? MacControlDisplayMapper::formatUptime(*health.uptimeSeconds) : std::string("运行中"));
}

} // namespace

BridgeMenuModel::BridgeMenuModel(BridgeMenuModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    log("MenuBarExtra model init");
    // The first read runs at once rather than after one timer interval.
    refreshHealth();
    refreshTimer_.setInterval(dependencies_.timing.refreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshHealth(); });
    refreshTimer_.start();
}

BridgeMenuModel::~BridgeMenuModel() = default;

void BridgeMenuModel::refreshHealth(std::function<void()> onComplete) {
    // Skipped while a service action runs, but onComplete is still called, so a caller waiting on
    // it goes on.
    if (isBusy_) {
        if (onComplete) onComplete();
        return;
    }
    // The checking text appears only before the first healthy read or after the state was cleared,
    // so periodic reads do not flicker the title.
    if (!hasHealthySnapshot_) {
        title_ = checkingTitle;
        detail_ = "正在读取本机服务状态…";
        emit changed();
    }
    dependencies_.localControlClient->health(guarded(this, [this, onComplete = std::move(onComplete)](MacControlAPIResult<BridgeHealthResponse> result) {
        if (result.hasValue()) {
            transientHealthFailureCount_ = 0;
            hasHealthySnapshot_ = true;
            title_ = "Lumeko助手正在运行";
            detail_ = runningDetail(result.value());
            emit changed();
            // Printers and pairing are read only after a healthy reply.
            refreshLocalPrinterStatus();
            refreshPairingState();
            log("health ok: " + title_);
        } else {
            const std::string message = MacControlErrorMapper::userMessage(result.error(), "请尝试重启Lumeko助手。");
            handleHealthFailure(message, "Lumeko助手未运行");
            log("health failed: " + message);
        }
        if (onComplete) onComplete();
    }));
}

void BridgeMenuModel::handleHealthFailure(const std::string& message, const std::string& finalTitle) {
    ++transientHealthFailureCount_;
    // One missed read after a healthy one changes nothing on show.
    if (hasHealthySnapshot_ && transientHealthFailureCount_ < 2) return;
    hasHealthySnapshot_ = false;
    queues_.clear();
    pairingState_.reset();
    // No pairing read follows a failed health read: the pairing line says why there is no code
    // instead of reading on for ever.
    pairingError_ = message;
    title_ = finalTitle;
    detail_ = message;
    emit changed();
}

void BridgeMenuModel::refreshLocalPrinterStatus() {
    dependencies_.localControlClient->localPrinters(guarded(this, [this](MacControlAPIResult<MacControlPrinterList> result) {
        if (result.hasValue()) {
            queues_ = result.value();
            log("local printer status ok: " + std::to_string(queues_.size()));
        } else {
            // A failed read empties the list rather than leaving stale printers in the menu.
            queues_.clear();
            log("local printer status invalid: " + MacControlErrorMapper::userMessage(result.error(), "暂时无法读取状态。"));
        }
        emit changed();
    }));
}

void BridgeMenuModel::beginServiceAction(const std::string& busyTitle) {
    isBusy_ = true;
    title_ = busyTitle;
    detail_ = waitDetail;
    emit changed();
}

void BridgeMenuModel::failServiceAction(const std::string& message) {
    isBusy_ = false;
    title_ = "操作失败";
    detail_ = message;
    emit changed();
    showError(message);
}

void BridgeMenuModel::finishServiceAction(const std::string& successTitle, bool assumesStoppedAfterSuccess) {
    // isBusy_ is cleared before the refreshHealth below, which would otherwise skip.
    isBusy_ = false;
    title_ = successTitle;
    detail_.clear();
    // After a stop, everything is cleared and health is not re-read. The title stays on the stop
    // message until the next timer read reports the failure.
    if (assumesStoppedAfterSuccess) {
        transientHealthFailureCount_ = 0;
        hasHealthySnapshot_ = false;
        queues_.clear();
        pairingState_.reset();
        pairingError_.reset();
        emit changed();
        return;
    }
    emit changed();
    refreshHealth();
}

void BridgeMenuModel::rescanPrinters() {
    beginServiceAction("正在重新扫描打印机…");
    dependencies_.localControlClient->refreshLocalPrinters(guarded(this, [this](MacControlAPIResult<MacControlPrinterList> result) {
        if (result.hasValue()) {
            queues_ = result.value();
            finishServiceAction("已重新扫描打印机。", false);
            return;
        }
        // A service that does not answer is stopped or stuck: restarting it starts it, and it scans
        // its printers as it starts.
        if (result.error().errorCase() == MacControlAPIError::Case::transportFailed) {
            log("rescan: the service does not answer, restarting it");
            restartBridge();
            return;
        }
        // Any other error ends the action with a message and an alert.
        failServiceAction(MacControlErrorMapper::userMessage(result.error(), "操作失败，请稍后重试。"));
    }));
}

void BridgeMenuModel::restartBridge() {
    runInBackground(
        [controller = dependencies_.launchAgentController, label = dependencies_.configuration.bridgeLabel,
         unitPath = dependencies_.configuration.launchAgentPlistURL] {
            controller.restart(label, unitPath, "没有找到启动配置，请重新安装Lumeko助手。");
        },
        guarded(this, [this](std::exception_ptr error) {
            if (error) {
                failServiceAction(MacControlErrorMapper::userMessage(error, "操作失败，请稍后重试。"));
                return;
            }
            // After actionSettleDelay the action finishes, and finishServiceAction re-reads
            // health.
            QTimer::singleShot(dependencies_.timing.actionSettleDelay, this, [this] { finishServiceAction("已重新扫描打印机。", false); });
        }));
}

void BridgeMenuModel::stopBridge() {
    // Without a confirmStop callback the stop goes ahead unasked.
    if (dependencies_.confirmStop && !dependencies_.confirmStop()) return;
    beginServiceAction("正在停止Lumeko助手…");
    runInBackground(
        [controller = dependencies_.launchAgentController, unitPath = dependencies_.configuration.launchAgentPlistURL] {
            controller.stop(unitPath, true);
        },
        guarded(this, [this](std::exception_ptr error) {
            if (error) {
                failServiceAction(MacControlErrorMapper::userMessage(error, "操作失败，请稍后重试。"));
                return;
            }
            // The same settle delay is used, but the finish clears the state instead of reading
            // health.
            QTimer::singleShot(dependencies_.timing.actionSettleDelay, this,
                               [this] { finishServiceAction("Lumeko助手已停止。", true); });
        }));
}

void BridgeMenuModel::showError(const std::string& message) const {
    if (dependencies_.showError) dependencies_.showError(message);
}

void BridgeMenuModel::refreshPairingState() {
    runPairingRequest([client = dependencies_.localControlClient](MacControlAPICompletion<MacControlPairingState> completion) {
        client->pairingStatus(false, std::move(completion));
    });
}

void BridgeMenuModel::refreshPairingCode() {
    runPairingRequest([client = dependencies_.localControlClient](MacControlAPICompletion<MacControlPairingState> completion) {
        client->refreshPairingCode(std::move(completion));
    });
}

void BridgeMenuModel::runPairingRequest(std::function<void(MacControlAPICompletion<MacControlPairingState>)> request) {
    // Setting the flag and emitting first disables the refresh button while the request runs.
    isPairingBusy_ = true;
    emit changed();
    request(guarded(this, [this](MacControlAPIResult<MacControlPairingState> result) {
        if (result.hasValue()) {
            pairingState_ = result.value();
            pairingError_.reset();
        } else {
            // A failed read drops the old code, so a stale code is never shown or copied.
            pairingState_.reset();
            pairingError_ = MacControlErrorMapper::userMessage(result.error(), "暂时无法读取");
        }
        isPairingBusy_ = false;
        emit changed();
    }));
}

void BridgeMenuModel::copyPairingCode() {
    // With no state or an empty code, nothing is copied and nothing changes.
    if (!pairingState_ || pairingState_->pairingCode.empty()) return;
    // A clipboard that refused the text must not be reported as holding the code.
    const bool copied = dependencies_.pasteboardWriter.copy(pairingState_->pairingCode, copyExpirySeconds);
    // The notice goes into pairingError_ so the menu shows it under the code, replacing any
    // earlier error.
    pairingError_ = std::string(copied ? copyNotice : copyRefusedNotice);
    emit changed();
    // The same text is sent on notice as well as shown in the menu.
    emit notice(QString::fromStdString(*pairingError_));
}

void BridgeMenuModel::openControlPanel() const {
    // A false result from the opener becomes an error alert.
    if (!dependencies_.appOpener.openControlPanel(dependencies_.configuration.controlPanelAppURL))
        showError("没有找到Lumeko助手控制面板，请重新运行安装器。");
}

// The guide URL comes from the configuration.
void BridgeMenuModel::openGuide() const { dependencies_.guideOpener.open(dependencies_.configuration.guideURL); }

} // namespace zephrin

/*
 * Builds the installer window and drives its actions. The install button, the uninstall button and
 * a timer started by show all go through runAction: it marks the window busy, runs the action's
 * script through runScript inside runInBackground, and on completion fails, succeeds, or (for
 * install) polls the health route through verifyInstallation. readHealth turns the health reply
 * into a Health of running, notRunning or unclear, which both verifyInstallation and checkStatus
 * read. Completions hold the controller through a QPointer and return early once it is gone.
 * installButtonLocked_ is shared by succeed, succeedWithDeferredStart, checkStatus and
 * enableButtons, and keeps the install button disabled while set.
 */
#include "ZephrinDodIzozudInstaller/InstallerWindowController.hpp"

#include <system_error>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "ZephrinDodIzozudInstaller/InstallerError.hpp"
#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

namespace zephrin {
namespace {

const QColor primaryTextColor = QColor::fromRgbF(0.13f, 0.15f, 0.18f);
const QColor secondaryTextColor = QColor::fromRgbF(0.44f, 0.47f, 0.52f);
const QColor windowColor = QColor::fromRgbF(0.95f, 0.97f, 1.0f);
// setBusy sets the bar to this value while an action runs; succeed and succeedWithDeferredStart
// set it to 100, and nothing in between moves it.
constexpr int busyProgress = 18;

// QString::fromStdString reads the bytes as UTF-8, which the Chinese literals in this file rely
// on.
QString qText(const std::string& text) { return QString::fromStdString(text); }

// Returns a parentless label; it becomes owned by the window once its layout is installed there.
QLabel* makeLabel(const QString& text, int pointSize, QFont::Weight weight, const QColor& colour) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The 64-point icon tile with its rounded corners: the app icon from the resource bundle, else the
// same icon built into the program, which needs no icon theme (minimal desktops have none), else the
// accent colour.
QPixmap iconTile(const std::optional<QPixmap>& appIcon, const QColor& accent) {
    constexpr int side = 64;
    QPixmap tile(side, side);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    // With a radius of 18 on a 64-point side, every branch below is clipped to the same rounded
    // tile, including the plain colour fill.
    corners.addRoundedRect(0, 0, side, side, 18, 18);
    painter.setClipPath(corners);
    // The built-in icon is loaded from the Qt resource on every call, even when the app icon is
    // used.
    const QPixmap builtIn(QStringLiteral(":/ZephrinDodIzozudInstaller/app-icon.png"));
    // An app icon that is present but null falls through to the built-in one.
    if (appIcon && !appIcon->isNull()) painter.drawPixmap(QRect(0, 0, side, side), *appIcon);
    else if (!builtIn.isNull()) painter.drawPixmap(QRect(0, 0, side, side), builtIn);
    else painter.fillRect(QRect(0, 0, side, side), accent);
    return tile;
}

// The text of whatever a script action failed with.
std::string failureText(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the exception's type is found; InstallerError is tried before
        // std::exception, so its localized text wins if it also derives from std::exception.
        std::rethrow_exception(error);
    } catch (const InstallerError& installerError) {
        return installerError.localizedDescription();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    // Reached only for a thrown value that is not a std::exception.
    return "操作失败，请稍后重试。";
}

} // namespace

InstallerWindowController::InstallerWindowController(InstallerWindowDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // The window is built here, so every accessor in the header is valid as soon as the
    // constructor returns.
    buildWindow();
}

// Defined here rather than in the header because destroying unique_ptr<QWidget> needs the complete
// QWidget type, which the header only forward-declares.
InstallerWindowController::~InstallerWindowController() = default;

void InstallerWindowController::buildWindow() {
    // The window has no parent and is owned by window_. Every label, button, frame and layout
    // below ends up as its child, so they die with it.
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(QStringLiteral("Lumeko助手"));
    // The flags list no maximize button; the width is fixed below anyway.
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, windowColor);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);

    // Passing the window installs this layout on it; nested layouts and widgets added later are
    // reparented to the window.
    auto* root = new QVBoxLayout(window_.get());
    root->setContentsMargins(30, 30, 30, 28);
    root->setSpacing(20);

    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    auto* tile = new QLabel();
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(64, 64);
    // The accent colour for the last-resort fill comes from the window palette's highlight.
    tile->setPixmap(iconTile(dependencies_.appIcon, window_->palette().color(QPalette::Highlight)));
    tile->setAccessibleName(QStringLiteral("打印机"));
    header->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title = makeLabel(QStringLiteral("Lumeko助手"), 24, QFont::DemiBold, primaryTextColor);
    title->setAlignment(Qt::AlignHCenter);
    header->addWidget(title);
    auto* subtitle = makeLabel(QStringLiteral("在家，就能轻松打印好照片。"), 14, QFont::Normal, secondaryTextColor);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    root->addLayout(header);

    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("statusCard"));
    // The id selector styles only the frame, so the white background and rounding do not cascade
    // to its child labels.
    card->setStyleSheet(QStringLiteral("#statusCard { background: rgba(255, 255, 255, 0.85); border-radius: 14px; }"));
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(18, 16, 18, 16);
    cardStack->setSpacing(8);
    statusLabel_ = makeLabel(QStringLiteral("正在安装Lumeko助手"), 17, QFont::DemiBold, primaryTextColor);
    detailLabel_ = makeLabel(QStringLiteral("安装完成后会自动打开Lumeko助手。"), 14, QFont::Normal, secondaryTextColor);
    detailLabel_->setWordWrap(true);
    progress_ = new QProgressBar();
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    cardStack->addWidget(statusLabel_);
    cardStack->addWidget(detailLabel_);
    cardStack->addWidget(progress_);
    root->addWidget(card);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    installButton_ = new QPushButton(QStringLiteral("安装并启动"));
    checkButton_ = new QPushButton(QStringLiteral("检查状态"));
    uninstallButton_ = new QPushButton(QStringLiteral("卸载"));
    guideButton_ = new QPushButton(QStringLiteral("打开使用指南"));
    // The order here is the left-to-right order of the buttons in the row.
    for (QPushButton* button : {installButton_, checkButton_, uninstallButton_, guideButton_}) buttons->addWidget(button);
    root->addLayout(buttons);
    connect(installButton_, &QPushButton::clicked, this, &InstallerWindowController::install);
    connect(checkButton_, &QPushButton::clicked, this, &InstallerWindowController::checkStatus);
    connect(uninstallButton_, &QPushButton::clicked, this, &InstallerWindowController::uninstall);
    connect(guideButton_, &QPushButton::clicked, this, &InstallerWindowController::openGuide);

    // The width is fixed and adjustSize picks the height, so the word-wrapped labels grow
    // downward; later calls to adjustSize after text changes resize the same way.
    window_->setFixedWidth(440);
    window_->adjustSize();
}

void InstallerWindowController::show() {
    window_->show();
    window_->raise();
    window_->activateWindow();
    // With the default autoInstallDelay the install starts 350 ms after showing. The timer is
    // bound to this, so it is dropped if the controller is destroyed first.
    QTimer::singleShot(dependencies_.timing.autoInstallDelay, this, &InstallerWindowController::install);
}

void InstallerWindowController::setBusy(const std::string& title) {
    statusLabel_->setText(qText(title));
    detailLabel_->setText(QStringLiteral("请稍候…"));
    progress_->setValue(busyProgress);
    // Every button is disabled while an action runs, so a second action cannot start until
    // enableButtons is called on success or failure.
    for (QPushButton* button : {installButton_, checkButton_, uninstallButton_, guideButton_}) button->setEnabled(false);
    window_->adjustSize();
}

void InstallerWindowController::enableButtons() {
    // The install button stays disabled after a verified install until succeed,
    // succeedWithDeferredStart or checkStatus clears the lock.
    installButton_->setEnabled(!installButtonLocked_);
    for (QPushButton* button : {checkButton_, uninstallButton_, guideButton_}) button->setEnabled(true);
}

void InstallerWindowController::install() {
    runAction(Action{
        .busyTitle = "正在安装并启动…",
        .successTitle = "已安装并启动",
        .successDetail = "已打开Lumeko助手。以后可在「应用程序」中打开它。",
        .locksInstallAfterSuccess = true,
        .terminatesAfterSuccess = true,
        .verifiesInstallation = true,
        .work =
            [installation = dependencies_.installation, runScript = dependencies_.runScript] {
                // The installation and runScript are captured by value, so the work holds no
                // reference into the controller while it runs.
                return runScript(installation.scriptPath(InstallerInstallation::installScriptName).string());
            },
    });
}

void InstallerWindowController::uninstall() {
    // Without a confirmUninstall callback the uninstall goes ahead unasked.
    if (dependencies_.confirmUninstall && !dependencies_.confirmUninstall()) return;
    runAction(Action{
        .busyTitle = "正在卸载…",
        .successTitle = "已卸载",
        .successDetail = "后台服务、Lumeko助手和菜单栏入口已移除。",
        .unlocksInstallAfterSuccess = true,
        .work = [installation = dependencies_.installation,
                 runScript = dependencies_.runScript] { return runScript(installation.uninstallScriptPath().string()); },
    });
}

void InstallerWindowController::runAction(Action action) {
    setBusy(action.busyTitle);
    // The script's output is not shown: the window's own texts tell what happened.
    auto startDeferred = std::make_shared<bool>(false);
    // Only a verifying action checks for user systemd. For uninstall this is null, so the flag
    // below stays false.
    const std::function<bool()> userSystemdRuns = action.verifiesInstallation ? dependencies_.userSystemdRuns : nullptr;
    runInBackground(
        [work = action.work, startDeferred, userSystemdRuns] {
            // The script's returned output is dropped. If work throws, the flag is never written
            // and the completion receives the exception instead.
            work();
            *startDeferred = userSystemdRuns && !userSystemdRuns();
        },
        [self = QPointer<InstallerWindowController>(this), action, startDeferred](std::exception_ptr error) mutable {
            // The controller was destroyed while the work ran, so there is nothing left to update.
            if (!self) return;
            if (error) return self->fail(failureText(error));
            // The lambda is mutable so its own copy of the action can carry the flag into
            // verifyInstallation or succeed.
            action.startDeferred = *startDeferred;
            // Verification starts at attempt 1 and counts up to postInstallHealthAttempts.
            if (action.verifiesInstallation) return self->verifyInstallation(action, 1);
            self->succeed(action);
        });
}

void InstallerWindowController::succeed(const Action& action) {
    // Unlock is applied before lock. An action sets at most one of the two flags, and an action
    // with neither leaves the lock as it was.
    if (action.unlocksInstallAfterSuccess) {
        installButtonLocked_ = false;
        installButton_->setText(QStringLiteral("安装并启动"));
    }
    if (action.locksInstallAfterSuccess) {
        installButtonLocked_ = true;
        installButton_->setText(QStringLiteral("已安装"));
    }
    enableButtons();
    progress_->setValue(100);
    statusLabel_->setText(qText(action.successTitle));
    detailLabel_->setText(qText(action.successDetail));
    window_->adjustSize();
    // Only install sets terminatesAfterSuccess; with the default quitDelay the program quits 800
    // ms after the success text appears.
    if (action.terminatesAfterSuccess) QTimer::singleShot(dependencies_.timing.quitDelay, this, [this] { dependencies_.quit(); });
}

void InstallerWindowController::succeedWithDeferredStart() {
    // This marks the install as done and locks the button just as succeed does, but it never
    // schedules a quit, so the window stays open.
    installButtonLocked_ = true;
    installButton_->setText(QStringLiteral("已安装"));
    enableButtons();
    progress_->setValue(100);
    statusLabel_->setText(QStringLiteral("已安装，下次登录时启动"));
    detailLabel_->setText(QStringLiteral("本机现在没有运行用户级 systemd，后台服务和菜单栏会在下次登录时自动启动。"));
    window_->adjustSize();
}

void InstallerWindowController::fail(const std::string& message) {
    // On failure the buttons come back, but the bar is left at the busy value rather than reset.
    enableButtons();
    statusLabel_->setText(QStringLiteral("操作失败"));
    detailLabel_->setText(qText(message));
    window_->adjustSize();
    // The alert repeats the detail text; without a showError callback only the window shows it.
    if (dependencies_.showError) dependencies_.showError(message);
}

// A script that ended well is not yet an installation: the components must be there and the
// service must answer, else the window names what is missing. A service that nothing could start
// yet (no user systemd) is not waited for: it starts at the next login.
void InstallerWindowController::verifyInstallation(Action action, int attempt) {
    // With the defaults (10 attempts, 1000 ms apart), a service that never answers is read 10
    // times with 9 waits of one second between reads, plus each read's own timeout. Only the tenth
    // read ends in fail.
    readHealth([self = QPointer<InstallerWindowController>(this), action = std::move(action), attempt](Health health) {
        if (!self) return;
        // Missing components are read on every attempt but only matter once retrying stops;
        // whether to retry depends on health alone.
        const std::vector<std::string> missing = self->dependencies_.installation.missingComponents();
        // Only notRunning counts as a deferred start. An unclear reply keeps retrying even when no
        // user systemd runs.
        const bool startsAtNextLogin = action.startDeferred && health.kind == Health::Kind::notRunning;
        if (health.kind != Health::Kind::running && !startsAtNextLogin && attempt < self->dependencies_.timing.postInstallHealthAttempts) {
            QTimer::singleShot(self->dependencies_.timing.postInstallHealthInterval, self,
                               [self, action, attempt] { self->verifyInstallation(action, attempt + 1); });
            return;
        }
        if (missing.empty() && health.kind == Health::Kind::running) return self->succeed(action);
        if (missing.empty() && startsAtNextLogin) return self->succeedWithDeferredStart();
        // The message names the service only when it neither answered nor waits for the next
        // login. So a failure with no missing components always names the service, and the message
        // is never left without a cause.
        const bool namesService = health.kind != Health::Kind::running && !startsAtNextLogin;
        std::string message = "安装没有完成：";
        if (!missing.empty()) {
            message += "缺少";
            // Components are joined with "、": a missing list of A and B gives "缺少A、B".
            for (std::size_t index = 0; index < missing.size(); ++index) message += (index == 0 ? "" : "、") + missing[index];
            // The separator is added only when the service part follows.
            if (namesService) message += "；";
        }
        // The notRunning text is the transfer's failure description, or readHealth's fallback when
        // that was empty.
        if (namesService && health.kind == Health::Kind::notRunning) message += "后台服务没有响应（" + health.text + "）";
        if (namesService && health.kind == Health::Kind::unclear) message += "后台服务状态异常";
        message += "。";
        self->fail(message);
    });
}

void InstallerWindowController::checkStatus() {
    setBusy("正在检查状态…");
    // Unlike install and uninstall, the check runs no script; it only reads health.
    readHealth([self = QPointer<InstallerWindowController>(this)](Health health) {
        if (!self) return;
        // The buttons are enabled first, so the running case below can still disable the install
        // button again.
        self->enableButtons();
        switch (health.kind) {
        case Health::Kind::notRunning:
            self->statusLabel_->setText(QStringLiteral("Lumeko助手未运行"));
            self->detailLabel_->setText(qText(health.text));
            break;
        case Health::Kind::unclear:
            self->statusLabel_->setText(QStringLiteral("Lumeko助手状态异常"));
            self->detailLabel_->setText(QStringLiteral("请尝试重新安装或打开使用指南。"));
            break;
        case Health::Kind::running: {
            const std::vector<std::string> missing = self->dependencies_.installation.missingComponents();
            // The lock follows the component check. Example: after an uninstall leaves one
            // component behind while the service still answers, the button unlocks, reads "修复安装"
            // and is enabled. The notRunning and unclear cases leave the lock and label as they
            // were.
            self->installButtonLocked_ = missing.empty();
            self->installButton_->setText(missing.empty() ? QStringLiteral("已安装") : QStringLiteral("修复安装"));
            self->installButton_->setEnabled(!missing.empty());
            std::string detail = health.text + " · ";
            if (missing.empty()) {
                detail += "Lumeko助手已安装";
            } else {
                // A missing component is named, never reported as installed.
                detail += "缺少";
                for (std::size_t index = 0; index < missing.size(); ++index) detail += (index == 0 ? "" : "、") + missing[index];
            }
            self->statusLabel_->setText(QStringLiteral("Lumeko助手正在运行"));
            self->detailLabel_->setText(qText(detail));
            break;
        }
        }
        self->window_->adjustSize();
    });
}

void InstallerWindowController::readHealth(std::function<void(Health)> completion) const {
    // A GET on the health URL, with healthTimeoutSeconds (8 by default) as the request timeout.
    MacControlHTTPRequest request{dependencies_.healthURL, "GET", dependencies_.timing.healthTimeoutSeconds};
    dependencies_.dataLoader->load(request, [completion = std::move(completion)](auto outcome) {
        if (!outcome.hasValue()) {
            const std::string& description = outcome.error().description;
            // A transfer failure with an empty description gets a fixed text, so detail lines are
            // never blank.
            return completion({Health::Kind::notRunning, description.empty() ? "无法连接Lumeko助手。" : description});
        }
        // Only the body counts: a JSON object whose "message" is "ok", whatever the status.
        const nlohmann::json body = nlohmann::json::parse(outcome.value().body.toStdString(), nullptr, false);
        // A missing "message" compares as JSON null, not "ok", so it also counts as unclear.
        if (!body.is_object() || body.value("message", nlohmann::json()) != "ok") return completion({Health::Kind::unclear, {}});
        const auto version = body.find("version");
        // The version is used only when it is a string; otherwise the reply still counts as
        // running, with a fixed text in place of the version.
        completion({Health::Kind::running, version != body.end() && version->is_string() ? version->get<std::string>() : "未知版本"});
    });
}

// The guide URL comes from the dependencies.
void InstallerWindowController::openGuide() const { dependencies_.guideOpener.open(dependencies_.guideURL); }

} // namespace zephrin

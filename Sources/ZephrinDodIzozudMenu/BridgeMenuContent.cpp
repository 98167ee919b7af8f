/*
 * Turns the menu model's state into the tray QMenu. Each changed signal from the model reaches
 * scheduleRebuild, which posts one rebuild to the event loop however many changes come before it
 * runs. rebuild clears the menu and refills it top to bottom, and addPairingBlock supplies the
 * pairing lines. Text lines are disabled actions; buttons forward to the model or to the help and
 * quit callbacks.
 */
#include "ZephrinDodIzozudMenu/BridgeMenuContent.hpp"

#include <utility>

#include <QTimer>

namespace zephrin {
namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// A printer's line: its display name (its queue name when that is empty), " · " and its status word.
QString printerLine(const MacControlPrinterSummary& printer) {
    // An empty display name falls back to the queue name, which may itself be empty.
    const std::string& name = printer.displayName.empty() ? printer.queueName : printer.displayName;
    const std::string_view status = printer.statusText();
    // A string_view is not null-terminated, so its length is passed explicitly.
    return qText(name) + QStringLiteral(" · ") + QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size()));
}

} // namespace

BridgeMenuContent::BridgeMenuContent(BridgeMenuModel& model, std::function<void()> showHelp, std::function<void()> quit, QObject* parent)
    : QObject(parent), model_(model), showHelp_(std::move(showHelp)), quit_(std::move(quit)), menu_(std::make_unique<QMenu>()) {
    connect(&model_, &BridgeMenuModel::changed, this, &BridgeMenuContent::scheduleRebuild);
    // The first build runs at once, so menu() returns a filled menu right after construction.
    rebuild();
}

BridgeMenuContent::~BridgeMenuContent() = default;

void BridgeMenuContent::scheduleRebuild() {
    // The flag collapses bursts of changes: three changed signals before the loop turns give a
    // single rebuild.
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    // The zero-delay timer is bound to this, so it is dropped if the content is destroyed first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

QAction* BridgeMenuContent::addTextLine(const QString& text) {
    QAction* line = menu_->addAction(text);
    // Disabled, so the line shows but cannot be triggered.
    line->setEnabled(false);
    return line;
}

QAction* BridgeMenuContent::addButton(const QString& text, bool enabled, std::function<void()> action) {
    QAction* button = menu_->addAction(text);
    button->setEnabled(enabled);
    connect(button, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return button;
}

void BridgeMenuContent::rebuild() {
    // The flag is cleared first, so a change during or after this rebuild schedules another.
    rebuildScheduled_ = false;
    // QMenu::clear deletes the actions the menu owns, including their connections to the old
    // lambdas.
    menu_->clear();
    QAction* title = addTextLine(qText(model_.title()));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    if (!model_.detail().empty()) addTextLine(qText(model_.detail()));
    if (!model_.queues().empty()) {
        menu_->addSeparator();
        for (const MacControlPrinterSummary& printer : model_.queues()) addTextLine(printerLine(printer));
    }
    menu_->addSeparator();
    addPairingBlock();
    addButton(QStringLiteral("打开控制面板"), true, [this] { model_.openControlPanel(); });
    menu_->addSeparator();
    // Rescan and stop are disabled while a service action runs.
    addButton(QStringLiteral("重新扫描打印机"), !model_.isBusy(), [this] { model_.rescanPrinters(); });
    addButton(QStringLiteral("停止服务"), !model_.isBusy(), [this] { model_.stopBridge(); });
    menu_->addSeparator();
    addButton(QStringLiteral("使用指南"), true, [this] { model_.openGuide(); });
    addButton(QStringLiteral("Lumeko助手帮助"), true, [this] { showHelp_(); });
    menu_->addSeparator();
    addButton(QStringLiteral("退出"), true, [this] { quit_(); });
}

void BridgeMenuContent::addPairingBlock() {
    const auto& state = model_.pairingState();
    // Without a pairing state, the block shows a single line: the reason when there is one,
    // otherwise a reading notice. It has no buttons in that case.
    if (!state) {
        if (model_.pairingError()) addTextLine(QStringLiteral("配对状态：") + qText(*model_.pairingError()));
        else addTextLine(QStringLiteral("配对状态：正在读取"));
        return;
    }
    addTextLine(state->pairingAllowed ? QStringLiteral("配对码 ") + qText(state->displayCode()) : QStringLiteral("新设备配对已暂停"));
    // The copy notice stays in view beside the code it speaks of.
    if (model_.pairingError()) addTextLine(qText(*model_.pairingError()));
    // Refreshing is blocked both while a pairing request runs and while a service action runs.
    addButton(QStringLiteral("刷新配对码"), !model_.isPairingBusy() && !model_.isBusy(), [this] { model_.refreshPairingCode(); });
    // Copying is enabled only when there is a code to copy.
    addButton(QStringLiteral("复制配对码"), !state->pairingCode.empty(), [this] { model_.copyPairingCode(); });
}

} // namespace zephrin

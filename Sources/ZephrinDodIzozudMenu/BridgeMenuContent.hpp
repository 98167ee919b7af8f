// The tray menu: the service's state, its printers and the pairing block, then the actions (open the
// control window, rescan, stop, the guide, help, quit), rebuilt from the model after every change.
// The rebuild is queued to the event loop, so an item's own action never deletes the item it came
// from. Lives on the GUI thread; owns its QMenu.
#pragma once

#include <functional>
#include <memory>

#include <QMenu>
#include <QObject>

#include "ZephrinDodIzozudMenu/BridgeMenuModel.hpp"

namespace zephrin {

class BridgeMenuContent : public QObject {
    Q_OBJECT

public:
    // showHelp and quit are the help alert and the end of the program.
    BridgeMenuContent(BridgeMenuModel& model, std::function<void()> showHelp, std::function<void()> quit, QObject* parent = nullptr);
    ~BridgeMenuContent() override;

    QMenu* menu() const { return menu_.get(); }
    // Builds the menu from the model's current state at once.
    void rebuild();

private:
    void scheduleRebuild();
    QAction* addTextLine(const QString& text);
    QAction* addButton(const QString& text, bool enabled, std::function<void()> action);
    void addPairingBlock();

    BridgeMenuModel& model_;
    std::function<void()> showHelp_;
    std::function<void()> quit_;
    std::unique_ptr<QMenu> menu_;
    bool rebuildScheduled_ = false;
};

} // namespace zephrin

/*
 * Implements the Help-menu shell. The about alert is built from the configured version. Uninstall
 * sets isUninstalling and emits the change. It then runs the runner through runInBackground and
 * handles the outcome in a completion that ends with an alert. That completion quits the app only
 * after a success.
 */
#include "ZephrinDodIzozudControl/ControlAppShell.hpp"

#include <utility>

#include <QPointer>

#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorMapper.hpp"
#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

namespace zephrin {

ControlAppShell::ControlAppShell(ControlAppShellDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

void ControlAppShell::showHelp() const {
    dependencies_.inform("Lumeko助手", MacControlDisplayMapper::aboutText(dependencies_.version));
}

void ControlAppShell::showUninstall() {
    // The flag blocks a second entry while the question is open and while the runner works. It is
    // cleared only in the completion.
    if (isUninstalling_) return;
    if (!dependencies_.ask("卸载Lumeko助手？",
                           "将停止并移除后台打印服务、主界面和菜单栏入口。日志和本机配对信息会保留，方便后续排查或重新安装。", "卸载"))
        return;
    isUninstalling_ = true;
    emit uninstallingChanged();
    // The runner is copied into the work lambda, so the work never reads this object. The
    // completion holds only a QPointer, so if the shell is destroyed before the work ends, the
    // completion returns without touching it.
    runInBackground([runner = dependencies_.uninstallRunner] { runner.run(); },
                    [self = QPointer<ControlAppShell>(this)](std::exception_ptr error) {
                        if (!self) return;
                        self->isUninstalling_ = false;
                        emit self->uninstallingChanged();
                        // The flag is already cleared when a failure is reported, so the user can
                        // try again. On failure, the error mapper turns the exception into text,
                        // with a generic retry line as fallback.
                        if (error) {
                            self->dependencies_.inform("卸载失败", MacControlErrorMapper::userMessage(error, "暂时无法完成卸载，请稍后重试。"));
                            return;
                        }
                        self->dependencies_.inform("已卸载Lumeko助手", "后台服务、主界面和菜单栏入口已移除。");
                        self->dependencies_.quit();
                    });
}

} // namespace zephrin

#include "ZephrinDodIzozudControl/ControlComposition.hpp"

#include <system_error>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin::ControlComposition {
namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Alerts show the app's icon, as the desktop's own alerts of an app do.
void setAppIcon(QMessageBox& box) {
    if (!QApplication::windowIcon().isNull()) box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
}

void inform(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, qText(title), qText(title));
    setAppIcon(box);
    box.setInformativeText(qText(text));
    box.addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    box.exec();
}

bool ask(const std::string& title, const std::string& text, const std::string& confirm, const std::string& cancel) {
    QMessageBox box(QMessageBox::Question, qText(title), qText(title));
    setAppIcon(box);
    box.setInformativeText(qText(text));
    QPushButton* confirmButton = box.addButton(qText(confirm), QMessageBox::AcceptRole);
    box.addButton(qText(cancel), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirmButton;
}

} // namespace

std::optional<std::filesystem::path> resourceBundle(std::filesystem::path& first, std::filesystem::path& second) {
    std::error_code error;
    first = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / bundleName;
    second = std::filesystem::path(ZEPHRIN_CONTROL_BUILD_BUNDLE_DIR);
    for (const auto& candidate : {first, second})
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    return std::nullopt;
}

ControlViewModelDependencies liveDependencies(const MacControlConfiguration& configuration,
                                              std::shared_ptr<MacControlEventRecording> recorder) {
    const auto runner = std::make_shared<MacControlProcessCommandRunner>();
    return ControlViewModelDependencies{
        .localControlClient = std::make_shared<LocalControlAPIClient>(configuration, nullptr, recorder),
        .launchAgentController = MacControlLaunchAgentController(runner, recorder),
        .guideOpener = MacControlGuideOpener(),
        .configuration = configuration,
        .showError = [](const std::string& message) { inform("Lumeko助手", message); },
        .confirmStopWhilePrinting =
            [] {
                return ask("还有照片正在打印",
                           "关闭助手后，手机将暂时不能通过这台 Mac 继续打印，正在打印的照片也可能中断。确定要关闭吗？", "关闭助手",
                           "继续保持开启");
            },
    };
}

ControlAppShellDependencies liveShellDependencies(const MacControlConfiguration& configuration,
                                                  std::optional<std::filesystem::path> bundle) {
    return ControlAppShellDependencies{
        .version = configuration.bridgeVersion,
        .uninstallRunner = MacControlUninstallRunner(configuration, std::make_shared<MacControlProcessCommandRunner>()),
        .bundleResourceURL = std::move(bundle),
        .inform = inform,
        .ask = [](const std::string& title, const std::string& text, const std::string& confirm) { return ask(title, text, confirm, "取消"); },
        .quit = [] { QCoreApplication::quit(); },
    };
}

} // namespace zephrin::ControlComposition

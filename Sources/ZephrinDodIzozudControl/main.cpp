// The control window program: one window over the control view model, one copy per user.
#include <cstdio>

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QUrl>

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinDodIzozudControl/ControlAppShell.hpp"
#include "ZephrinDodIzozudControl/ControlComposition.hpp"
#include "ZephrinDodIzozudControl/ControlViewModel.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/Support/MacControlSingleInstance.hpp"

using namespace zephrin;

namespace {

// Brings the program's window to the front.
void raiseWindows(QQmlApplicationEngine& engine) {
    // Every root that is a QQuickWindow is brought forward; non-window roots are ignored.
    for (QObject* root : engine.rootObjects())
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            // show() makes a hidden or minimized window visible first, so raise() and
            // requestActivate() act on a mapped window.
            window->show();
            window->raise();
            window->requestActivate();
        }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZephrinDodIzozudControl"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumeko助手"));

    // The bundle supplies both the icon and the base URL handed to QML, so without it the program
    // exits with status 1 before opening any window.
    const auto bundle = ControlComposition::resourceBundle();
    if (!bundle) {
        std::fprintf(stderr, "could not load resource bundle %s\n", ControlComposition::bundleName.data());
        return 1;
    }
    QApplication::setWindowIcon(QIcon(QString::fromStdString((*bundle / "app-icon.png").string())));

    const BridgeRuntimeDefaults& defaults = BridgeRuntimeDefaults::shared();
    const std::optional<std::filesystem::path> home = homeDirectory();
    // The configuration's per-user paths are built from the home folder, so start-up stops here
    // when there is none.
    if (!home) {
        std::fprintf(stderr, "ZephrinDodIzozudControl failed: no home folder\n");
        return 1;
    }
    MacControlConfiguration configuration;
    // Both live() and locateGuide() may throw; any std::exception is printed and ends the program
    // with status 1.
    try {
        configuration = MacControlConfiguration::live(defaults, *home);
        configuration.locateGuide(ResourceSearchContext::current());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ZephrinDodIzozudControl failed: %s\n", error.what());
        return 1;
    }

    QQmlApplicationEngine engine;
    // Declared after engine, so it is destroyed first and its callback never outlives the engine
    // it captures by reference.
    std::optional<MacControlSingleInstance> singleInstance;
    try {
        singleInstance.emplace(userTemporaryDirectory() / "control-app.socket", [&engine] { raiseWindows(engine); });
        // When claim() returns false, this process exits with status 0 without building any
        // window.
        if (!singleInstance->claim()) return 0;
    } catch (const UserTemporaryDirectoryError&) {
        // Without a private folder the window still opens; a second start then opens a second window.
    }

    const auto recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    ControlViewModel viewModel(ControlComposition::liveDependencies(configuration, recorder));
    ControlAppShell shell(ControlComposition::liveShellDependencies(configuration));
    // The context properties are set before load() so that Main.qml's bindings can resolve them as
    // the document is created.
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), &viewModel);
    engine.rootContext()->setContextProperty(QStringLiteral("appShell"), &shell);
    engine.rootContext()->setContextProperty(QStringLiteral("resourceBundleURL"),
                                             QUrl::fromLocalFile(QString::fromStdString(bundle->string() + "/")));
    engine.load(QUrl(QStringLiteral("qrc:/ZephrinDodIzozudControl/qml/Main.qml")));
    // A QML load failure leaves no root objects, and the program exits with status 1.
    if (engine.rootObjects().isEmpty()) return 1;
    // viewModel and shell are locals of main, so they outlive the event loop that QML drives them
    // from.
    return QApplication::exec();
}

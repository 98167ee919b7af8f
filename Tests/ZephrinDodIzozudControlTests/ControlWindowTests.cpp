#include "ControlTestSupport.hpp"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include "ZephrinDodIzozudControl/ControlAppShell.hpp"

namespace zephrin {
namespace {

// Every message Qt and QML print while the window lives; a QML warning fails the test.
std::vector<std::string> qtWarnings;

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) qtWarnings.push_back(message.toStdString());
}

// The window over a view model, loaded from the program's own QML.
class ControlWindowFixture : public testing::ControlViewModelFixture {
protected:
    void SetUp() override {
        qtWarnings.clear();
        previousHandler = qInstallMessageHandler(recordWarnings);
    }
    void TearDown() override {
        engine.reset();
        shell.reset();
        model.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(qtWarnings.empty()) << ::testing::PrintToString(qtWarnings);
    }

    QQuickWindow* load() {
        model = makeModel();
        MacControlConfiguration configuration = stub.configuration();
        shell = std::make_unique<ControlAppShell>(ControlAppShellDependencies{
            "9.9.9", MacControlUninstallRunner(configuration, std::make_shared<MacControlProcessCommandRunner>()),
            [](const std::string&, const std::string&) {}, [](const std::string&, const std::string&, const std::string&) { return false; },
            [] {}});
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->rootContext()->setContextProperty("viewModel", model.get());
        engine->rootContext()->setContextProperty("appShell", shell.get());
        engine->rootContext()->setContextProperty("resourceBundleURL", QUrl::fromLocalFile(QString(ZEPHRIN_CONTROL_RESOURCES_DIR) + "/"));
        engine->load(QUrl("qrc:/ZephrinDodIzozudControl/qml/Main.qml"));
        if (engine->rootObjects().isEmpty()) return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().front());
    }
    // Lets bindings, animations and the renderer settle.
    void settle(int milliseconds = 400) const {
        bool elapsed = false;
        QTimer::singleShot(milliseconds, [&] { elapsed = true; });
        testing::runEventLoopUntil([&] { return elapsed; });
    }
    std::string mainContentID(QQuickWindow* window) const {
        return window->property("mainContentID").toString().toStdString();
    }
    // The window in its error state: a reply that is not the service's, with the unit inactive.
    QQuickWindow* loadErrorState() {
        testing::answerSystemctl(programs, "is-active", 3);
        stub.answer("GET", "/health", {200, R"({"message":"OK"})"});
        QQuickWindow* window = load();
        if (!window || !waitFor([&] { return model->serviceState() == MacControlServiceState::error; })) return nullptr;
        return window;
    }
    // The content area's vertical scroll bar.
    static QQuickItem* verticalScrollBar(QQuickWindow* window) {
        auto* scroll = window->findChild<QQuickItem*>("contentScroll");
        if (!scroll) return nullptr;
        for (QQuickItem* child : scroll->findChildren<QQuickItem*>())
            if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical) return child;
        return nullptr;
    }

    QtMessageHandler previousHandler = nullptr;
    std::unique_ptr<ControlViewModel> model;
    std::unique_ptr<ControlAppShell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

class ControlWindowTest : public ControlWindowFixture {};

TEST_F(ControlWindowTest, TheWindowLoadsWithoutWarningsThroughItsMainStates) {
    testing::answerSystemctl(programs, "is-active", 3);
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 680);
    EXPECT_EQ(window->height(), 430);
    EXPECT_EQ(mainContentID(window), "checking");
    ASSERT_TRUE(waitFor([&] { return mainContentID(window) == "offline"; }));
    settle();

    serveHealthy();
    model->startService();
    settle(100);
    EXPECT_EQ(mainContentID(window), "starting");
    ASSERT_TRUE(waitFor([&] { return mainContentID(window) == "printers" && model->pairingState(); }));
    settle();

    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(testing::pairingState(true, true))});
    model->showPhoneDeviceManagement();
    model->refreshPairingState(true);
    ASSERT_TRUE(waitFor([&] { return model->pairingState() && model->pairingState()->pairedDevicesLoaded; }));
    settle();
    QObject* sheet = window->findChild<QObject*>("phoneSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("visible").toBool());
    model->setPhoneDeviceManagementVisible(false);
    settle();
    EXPECT_FALSE(sheet->property("visible").toBool());
}

TEST_F(ControlWindowTest, TheServiceSwitchShowsThePublishedStateAndStartsTheService) {
    testing::answerSystemctl(programs, "is-active", 3);
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return mainContentID(window) == "offline"; }));
    QObject* serviceSwitch = window->findChild<QObject*>("serviceSwitch");
    ASSERT_NE(serviceSwitch, nullptr);
    EXPECT_FALSE(serviceSwitch->property("checked").toBool());
    serveHealthy();
    QMetaObject::invokeMethod(serviceSwitch, "toggle");
    QMetaObject::invokeMethod(serviceSwitch, "toggled");
    ASSERT_TRUE(waitFor([&] { return model->isBusy(); }));
    EXPECT_TRUE(serviceSwitch->property("checked").toBool());
    EXPECT_FALSE(serviceSwitch->property("enabled").toBool());
    ASSERT_TRUE(waitFor([&] { return model->serviceIsRunning() && !model->isBusy(); }));
    EXPECT_TRUE(serviceSwitch->property("enabled").toBool());
    settle();
}

// The content taller than the view shows its vertical scroll bar without any scrolling, so what lies
// below the window's edge (here the start button of the error state at the default size) is cued;
// in a window tall enough for all of it, no bar is drawn.
TEST_F(ControlWindowTest, TheScrollBarIsShownWheneverTheContentIsTallerThanTheView) {
    QQuickWindow* window = loadErrorState();
    ASSERT_NE(window, nullptr);
    settle();
    QQuickItem* bar = verticalScrollBar(window);
    ASSERT_NE(bar, nullptr);
    auto* handle = bar->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    struct Case {
        std::string name;
        int height;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{"default size", 430, true}, {"tall window", 1400, false}}) {
        SCOPED_TRACE(c.name);
        window->setHeight(c.height);
        settle();
        EXPECT_EQ(bar->property("size").toDouble() < 1.0, c.shown);
        // The style fades the bar out after a pause: its end state counts.
        const auto drawn = [&] { return bar->isVisible() && handle->isVisible() && handle->opacity() > 0; };
        waitFor([&] { return drawn() == c.shown; });
        EXPECT_EQ(drawn(), c.shown);
    }
}

// Renders the window in its main states into PNG files when ZEPHRIN_SCREENSHOT_DIR names a folder
// (render-screenshots.sh runs this under Xvfb); each picture must hold more than a few colours.
class ControlWindowScreenshots : public ControlWindowFixture {
protected:
    void capture(QQuickWindow* window, const std::string& name) {
        settle(700);
        testing::saveScreenshot(window->grabWindow(), name);
    }
};

TEST_F(ControlWindowScreenshots, MainStates) {
    if (qEnvironmentVariableIsEmpty("ZEPHRIN_SCREENSHOT_DIR")) GTEST_SKIP() << "screenshots are rendered by render-screenshots.sh";
    testing::answerSystemctl(programs, "is-active", 3);
    stub.answer("GET", "/health", {200, {}, true});   // the first check stays open: the checking view
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->show();
    capture(window, "checking");

    stub.answer("GET", "/health", {404, "{}"});
    engine.reset();
    model.reset();
    window = load();
    ASSERT_TRUE(waitFor([&] { return mainContentID(window) == "offline"; }));
    capture(window, "offline");

    serveHealthy();
    model->startService();
    ASSERT_TRUE(waitFor([&] { return mainContentID(window) == "printers" && model->pairingState(); }));
    capture(window, "printers");

    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(testing::pairingState(true, true))});
    model->showPhoneDeviceManagement();
    model->refreshPairingState(true);
    ASSERT_TRUE(waitFor([&] { return model->pairingState() && model->pairingState()->pairedDevicesLoaded; }));
    capture(window, "pairing-sheet");
    engine.reset();
    model.reset();

    // The error state at the default size: taller than the view, with its scroll bar shown.
    window = loadErrorState();
    ASSERT_NE(window, nullptr);
    window->show();
    capture(window, "error-with-scroll-bar");
}

} // namespace
} // namespace zephrin

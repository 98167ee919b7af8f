/*
 * Builds a small QML item that places the window's pairing section, two printer rows and the
 * offline state view over a QtObject carrying the view model's properties with empty functions,
 * then checks which named controls are shown and enabled. The fixture creates the engine and
 * component; each case writes properties on that object or on the root's aliases and calls
 * settle() so bindings run and deleted Repeater rows are gone. Items are found by objectName
 * through a recursive walk of childItems. one() expects exactly one match, so shown() and
 * enabled() also fail the test when a name is missing or repeated.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include "Support/Qt/MacControlTestSupport.hpp"

namespace zephrin {
namespace {

// The window's own views over a stand-in of the view model: the pairing section, two printer rows
// and the stopped-service view, laid out in one item.
constexpr const char* viewsUnderTest = R"(
import QtQuick
Item {
    width: 560
    height: 1200
    property alias model: stand_in
    property alias firstRefreshing: firstRow.isRefreshingCapability
    property alias offlineBusy: offline.isBusy
    QtObject {
        id: stand_in
        property var pairingState: null
        property string pairingBanner: ""
        property bool isPairingActionBusy: false
        property bool serviceIsRunning: true
        function setPairingAllowed(allowed) {}
        function refreshPairingCode() {}
        function refreshPairingState(loadPairedDevices) {}
        function removeAllPairedDevices() {}
        function removePairedDevice(deviceID) {}
        function lastSeenText(at) { return "刚刚" }
    }
    Column {
        width: parent.width
        PairingManagementSection { objectName: "section"; width: parent.width; model: stand_in }
        PrinterRow {
            id: firstRow
            objectName: "firstPrinter"
            width: parent.width
            queue: ({ title: "Office", printerType: "激光打印机", connectionMethod: "USB", statusColor: "green", statusText: "空闲" })
        }
        PrinterRow {
            objectName: "secondPrinter"
            width: parent.width
            queue: ({ title: "Photo", printerType: "热升华打印机", connectionMethod: "网络", statusColor: "red", statusText: "正在打印" })
        }
        OfflineStateView { id: offline; objectName: "offline"; width: parent.width }
    }
}
)";

// Every item below root (item children, Repeater rows included) whose objectName is name.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
    // The item itself is tested before its children, so root can match too. childItems holds
    // visual children, which is why Repeater delegates are reached while plain QObject children
    // are not.
    if (item->objectName() == name) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

// Results come in depth-first order, parents before their descendants.
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> found;
    collect(root, name, found);
    return found;
}

// Gives a map shaped like the view model's pairing state, with deviceCount equal to the list
// length. For example, devices = 2 yields deviceIDs "phone-0" and "phone-1" with an empty
// lastSeenAt, and the section then reads "2 台".
QVariantMap pairingState(bool allowed, bool loaded, int devices) {
    QVariantList list;
    for (int index = 0; index < devices; ++index)
        list.push_back(QVariantMap{{"deviceID", QStringLiteral("phone-%1").arg(index)}, {"deviceName", QStringLiteral("手机 %1").arg(index)},
                                   {"lastSeenAt", QString()}});
    return QVariantMap{{"displayCode", "123 456"}, {"pairingCode", "123456"}, {"pairingAllowed", allowed},
                       {"pairedDevicesLoaded", loaded}, {"deviceCount", devices}, {"pairedDevices", list}};
}

class ControlViewRulesTest : public ::testing::Test {
protected:
    // The application must exist before the engine is made, so ensureApplication comes first.
    void SetUp() override {
        testing::ensureApplication();
        engine = std::make_unique<QQmlEngine>();
        // The trailing slash makes relative names resolve inside the resources folder rather than
        // beside it.
        engine->rootContext()->setContextProperty("resourceBundleURL", QUrl::fromLocalFile(QString(ZEPHRIN_CONTROL_RESOURCES_DIR) + "/"));
        QQmlComponent component(engine.get());
        // Placed beside the window's QML, so its views are found as the window finds them.
        component.setData(viewsUnderTest, QUrl("qrc:/ZephrinDodIzozudControl/qml/ViewsUnderTest.qml"));
        // root owns the created item; a failed create gives nullptr, and the assertion prints the
        // component's errors.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        // The "model" alias hands back the QtObject, so setProperty on it drives every binding in
        // the views.
        model = root->property("model").value<QObject*>();
        ASSERT_NE(model, nullptr);
    }

    // Bindings and the rows of an earlier state, which the Repeater deletes later, settle.
    static void settle() {
        // Rows that a Repeater discarded for the previous state are only scheduled for deletion;
        // flushing DeferredDelete removes them before itemsNamed counts rows again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::runEventLoopFor(std::chrono::milliseconds(10));
    }
    // On a failed count it still returns the first match, or nullptr when there is none, so
    // callers must check for null.
    QQuickItem* one(const QString& name) const {
        const std::vector<QQuickItem*> found = itemsNamed(root.get(), name);
        EXPECT_EQ(found.size(), 1u) << name.toStdString();
        return found.empty() ? nullptr : found.front();
    }
    // Shown on screen: the item and every item above it visible.
    bool shown(const QString& name) const {
        // isVisible is the effective visibility, so it is false when any ancestor is hidden, not
        // only the item.
        QQuickItem* item = one(name);
        return item && item->isVisible();
    }
    bool enabled(const QString& name) const {
        QQuickItem* item = one(name);
        return item && item->isEnabled();
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> root;
    QObject* model = nullptr;
};

// The pairing sheet's rules: what is shown and what can be used, by the pairing state, a request
// in flight and the service's state.
TEST_F(ControlViewRulesTest, ThePairingSheetShowsAndEnablesItsControlsByState) {
    // The first four fields are inputs and the rest are expectations; rows, dividers and counts
    // are checked even when zero.
    struct Case {
        std::string name;
        QVariant pairing;
        bool busy;
        bool running;
        // Expected.
        bool loadingTexts;
        bool switchShown;
        bool switchEnabled;
        bool codeRefreshEnabled;
        std::string headerButton;   // empty: not shown
        bool headerButtonEnabled;
        std::string count;          // empty: not shown
        bool notLoadedHint;
        bool noPhonesText;
        int rows;
        bool rowsEnabled;
        int dividers;
    };
    // An invalid QVariant stands for the case where no pairing state has arrived yet.
    const QVariant none;
    // Reading one row: "two phones, busy" has a request in flight, so the switch, code refresh,
    // header button, rows and remove buttons are all disabled, while "2 台" and one divider still
    // show.
    const std::vector<Case> cases{
        {"no state yet", none, false, true, true, false, false, false, "", false, "", false, false, 0, false, 0},
        {"no list, ready", pairingState(true, false, 0), false, true, false, true, true, true, "查看", true, "", true, false, 0, false, 0},
        {"no list, stopped", pairingState(true, false, 0), false, false, false, true, false, false, "查看", false, "", true, false, 0, false, 0},
        {"no list, busy", pairingState(true, false, 0), true, true, false, true, false, false, "查看", false, "", true, false, 0, false, 0},
        {"two phones, ready", pairingState(true, true, 2), false, true, false, true, true, true, "全部移除", true, "2 台", false, false, 2, true, 1},
        {"two phones, stopped", pairingState(false, true, 2), false, false, false, true, false, false, "全部移除", true, "2 台", false, false, 2, true, 1},
        {"two phones, busy", pairingState(true, true, 2), true, true, false, true, false, false, "全部移除", false, "2 台", false, false, 2, false, 1},
        {"no phones", pairingState(true, true, 0), false, true, false, true, true, true, "", false, "0 台", false, true, 0, false, 0},
    };
    // Every case writes all three inputs, so no case inherits state from the one before it beyond
    // what settle() clears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setProperty("pairingState", c.pairing);
        model->setProperty("isPairingActionBusy", c.busy);
        model->setProperty("serviceIsRunning", c.running);
        settle();
        EXPECT_EQ(shown("pairingLoadingText"), c.loadingTexts);
        EXPECT_EQ(shown("pairedDevicesLoadingText"), c.loadingTexts);
        EXPECT_EQ(shown("allowNewPhonesSwitch"), c.switchShown);
        // Enablement is checked only for controls the case expects on screen.
        if (c.switchShown) {
            EXPECT_EQ(enabled("allowNewPhonesSwitch"), c.switchEnabled);
        }
        // The refresh button and the loading texts exclude each other: one is shown exactly when
        // the other is not.
        EXPECT_EQ(shown("pairingCodeRefreshButton"), !c.loadingTexts);
        if (!c.loadingTexts) {
            EXPECT_EQ(enabled("pairingCodeRefreshButton"), c.codeRefreshEnabled);
        }
        EXPECT_EQ(shown("pairedDevicesHeaderButton"), !c.headerButton.empty());
        if (!c.headerButton.empty()) {
            EXPECT_EQ(one("pairedDevicesHeaderButton")->property("text").toString().toStdString(), c.headerButton);
            EXPECT_EQ(enabled("pairedDevicesHeaderButton"), c.headerButtonEnabled);
        }
        EXPECT_EQ(shown("pairedDeviceCount"), !c.count.empty());
        if (!c.count.empty()) {
            EXPECT_EQ(one("pairedDeviceCount")->property("text").toString().toStdString(), c.count);
        }
        EXPECT_EQ(shown("pairedDevicesNotLoadedText"), c.notLoadedHint);
        EXPECT_EQ(shown("noPairedDevicesText"), c.noPhonesText);

        const std::vector<QQuickItem*> rows = itemsNamed(root.get(), "pairedDeviceRow");
        // An ASSERT inside the loop ends the whole test, so later cases do not run after a wrong
        // row count.
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        for (QQuickItem* row : rows) {
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(row->isEnabled(), c.rowsEnabled);
            // A stopped service leaves the remove buttons usable; only a request in flight stops them.
            for (QQuickItem* remove : itemsNamed(row, "removeDeviceButton")) {
                // The expected value comes from busy alone, not from running or rowsEnabled.
                EXPECT_EQ(remove->isEnabled(), !c.busy);
            }
        }
        int dividers = 0;
        // Only visible dividers count; two rows give one divider, one row or none gives zero.
        for (QQuickItem* divider : itemsNamed(root.get(), "pairedDeviceDivider")) dividers += divider->isVisible() ? 1 : 0;
        EXPECT_EQ(dividers, c.dividers);
    }
}

// A printer row's capability button is disabled and shows the progress indicator while its refresh
// runs; the other rows stay usable. The stopped-service view's start button waits while busy.
TEST_F(ControlViewRulesTest, ThePrinterRowsAndTheStartButtonFollowTheirBusyFlags) {
    struct Case {
        std::string name;
        bool firstRefreshing;
        bool offlineBusy;
    };
    for (const Case& c : std::vector<Case>{{"idle", false, false}, {"first refreshing, starting", true, true}}) {
        SCOPED_TRACE(c.name);
        // These root aliases write through to firstRow.isRefreshingCapability and offline.isBusy.
        root->setProperty("firstRefreshing", c.firstRefreshing);
        root->setProperty("offlineBusy", c.offlineBusy);
        settle();
        QQuickItem* first = one("firstPrinter");
        QQuickItem* second = one("secondPrinter");
        ASSERT_TRUE(first && second);
        // front() assumes each row holds these names; the lambdas return the first match only.
        const auto button = [](QQuickItem* row) { return itemsNamed(row, "capabilityRefreshButton").front(); };
        const auto indicatorShown = [](QQuickItem* row) { return itemsNamed(row, "capabilityRefreshIndicator").front()->isVisible(); };
        const auto symbolShown = [](QQuickItem* row) { return itemsNamed(row, "capabilityRefreshSymbol").front()->isVisible(); };
        EXPECT_EQ(button(first)->isEnabled(), !c.firstRefreshing);
        EXPECT_EQ(indicatorShown(first), c.firstRefreshing);
        EXPECT_EQ(symbolShown(first), !c.firstRefreshing);
        EXPECT_TRUE(button(second)->isEnabled());
        EXPECT_FALSE(indicatorShown(second));
        EXPECT_TRUE(symbolShown(second));

        QQuickItem* start = one("startServiceButton");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->isEnabled(), !c.offlineBusy);
        // While busy, the start button is drawn at 0.7 opacity, and at 1.0 otherwise.
        EXPECT_DOUBLE_EQ(start->opacity(), c.offlineBusy ? 0.7 : 1.0);
    }
}

} // namespace
} // namespace zephrin

// The tray app's test fixture: a model over a loopback stub of the service, a fake systemctl, the
// offscreen clipboard with its expiry held back until a test runs it, recorded alerts and a debug log
// in a temporary folder. Use from the test's main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinDodIzozudMenu/BridgeMenuModel.hpp"

namespace zephrin::testing {

BridgeMenuModelTiming shortMenuTiming();

class MenuModelFixture : public ::testing::Test {
protected:
    MenuModelFixture();

    BridgeMenuModelDependencies makeDependencies(BridgeMenuModelTiming timing = shortMenuTiming());
    std::unique_ptr<BridgeMenuModel> makeModel(BridgeMenuModelTiming timing = shortMenuTiming()) {
        return std::make_unique<BridgeMenuModel>(makeDependencies(timing));
    }
    // Answers the health, printer and pairing routes as a healthy service with two printers.
    void serveHealthy();
    // A model that has read a healthy service with its printers and its pairing state.
    std::unique_ptr<BridgeMenuModel> makeHealthyModel();
    // One health read, waited for.
    void refreshAndWait(BridgeMenuModel& model);
    bool waitFor(const std::function<bool()>& condition) const { return runEventLoopUntil(condition); }
    std::vector<std::string> logMessages() const;

    // First, so the stub finds the widget application already made.
    const bool applicationMade = (ensureWidgetApplication(), true);
    StubService stub;
    FakePrograms programs;
    TemporaryDirectory directory;
    std::filesystem::path unitFile;
    std::vector<std::string> alerts;
    int confirmations = 0;
    bool confirmAnswer = true;
    // The clipboard expiries asked for, run by the test.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> expiries;
};

} // namespace zephrin::testing

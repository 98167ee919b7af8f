// The control window's test fixture: a view model over a loopback stub of the service and a fake
// systemctl, with alerts recorded and every delay cut short. Use from the test's main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinDodIzozudControl/ControlViewModel.hpp"
#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin::testing {

ControlViewModelTiming shortTiming();

class ControlViewModelFixture : public ::testing::Test {
protected:
    ControlViewModelFixture();

    // The model with the stub's configuration; runner defaults to real processes (the fake systemctl).
    std::unique_ptr<ControlViewModel> makeModel(ControlViewModelTiming timing = shortTiming(),
                                                std::shared_ptr<const MacControlCommandRunning> runner = nullptr);
    // Answers the health, printer and pairing routes as a healthy service with two printers.
    void serveHealthy();
    std::size_t requestCount(const std::string& method, const std::string& path) const { return stub.requestCount(method, path); }
    bool waitFor(const std::function<bool()>& condition) const { return runEventLoopUntil(condition); }

    StubService stub;
    FakePrograms programs;
    TemporaryDirectory directory;
    std::filesystem::path unitFile;
    std::vector<std::string> alerts;
    std::shared_ptr<MacControlInMemoryEventRecorder> recorder = std::make_shared<MacControlInMemoryEventRecorder>();
};

} // namespace zephrin::testing

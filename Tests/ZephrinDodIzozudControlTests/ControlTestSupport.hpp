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

inline constexpr const char* healthyReply = R"({"message":"ok","version":"1.2.3","uptime_seconds":60})";
inline constexpr const char* twoPrintersReply = R"({"message":"ok","printers":[
    {"queue_name":"Office","display_name":"Office Laser","model_name":"m","status":"idle","profile":"p","printer_type":"激光打印机","connection_method":"USB"},
    {"queue_name":"Photo","display_name":"","model_name":"m","status":"printing","profile":"p","printer_type":"热升华打印机","connection_method":"网络","last_printed_at":"2026-01-01T08:00:00Z"}]})";
inline constexpr const char* pairingReply = R"({"message":"ok","pairing_code":"123456","pairing_code_expires_at":"x","pairing_allowed":true,
    "failed_attempts":0,"locked_until":"","device_count":2,"paired_devices_loaded":%s,"paired_devices":[%s]})";

// A pairing reply; with loaded, two phones.
std::string pairingState(bool allowed, bool loaded);

ControlViewModelTiming shortTiming();

class ControlViewModelFixture : public ::testing::Test {
protected:
    ControlViewModelFixture();

    // The model with the stub's configuration; runner defaults to real processes (the fake systemctl).
    std::unique_ptr<ControlViewModel> makeModel(ControlViewModelTiming timing = shortTiming(),
                                                std::shared_ptr<const MacControlCommandRunning> runner = nullptr);
    // Answers the health, printer and pairing routes as a healthy service with two printers.
    void serveHealthy();
    // How many requests the stub received for method and path.
    std::size_t requestCount(const std::string& method, const std::string& path) const;
    bool waitFor(const std::function<bool()>& condition) const { return runEventLoopUntil(condition); }

    StubService stub;
    FakePrograms programs;
    TemporaryDirectory directory;
    std::filesystem::path unitFile;
    std::vector<std::string> alerts;
    std::shared_ptr<MacControlInMemoryEventRecorder> recorder = std::make_shared<MacControlInMemoryEventRecorder>();
};

} // namespace zephrin::testing

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BonjourPrinterDiscovery.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Support/PrivateAvahi.hpp"
#include "Support/TemporaryDirectory.hpp"

namespace zephrin {
namespace {

using testing::PrivateAvahi;

// Points the system bus at a path where nothing listens for the life of the object, so no browse
// can reach a daemon of this machine.
class UnreachableSystemBus {
public:
    UnreachableSystemBus() {
        if (const char* value = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previous_ = value;
        const std::string address = "unix:path=" + (directory_.path() / "no-bus").string();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~UnreachableSystemBus() {
        if (previous_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
        else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    testing::TemporaryDirectory directory_;
    std::optional<std::string> previous_;
};

TEST(BonjourPrinterDiscoveryTest, FindsTheServicesPublishedOnThePrivateResponder) {
    if (const auto reason = PrivateAvahi::unavailableReason()) GTEST_SKIP() << *reason;
    const PrivateAvahi avahi;
    const auto laser = avahi.publish("Office Laser", "_ipp._tcp", 631);
    const auto raw = avahi.publish("Lobby MFC", "_pdl-datastream._tcp", 9100);
    const auto scanner = avahi.publish("Lobby Scanner", "_uscan._tcp", 80);
    std::optional<PrivateAvahi::PublishedService> leaving = avahi.publish("Leaving Printer", "_printer._tcp", 515);

    const BonjourPrinterDiscovery discovery(BonjourPrinterDiscovery::printerServiceTypes(), 1.5);
    std::optional<BonjourBrowseOutcome> outcome;
    std::thread browse([&] { outcome = discovery.browse(); });
    // A service that goes away during the browse still counts once it was seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    leaving.reset();
    browse.join();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, std::nullopt);
    EXPECT_EQ(outcome->services, (std::unordered_set<BridgeDNSSDServiceIdentity>{
                                     BridgeDNSSDServiceIdentity("Office Laser", "_ipp._tcp"),
                                     BridgeDNSSDServiceIdentity("Lobby MFC", "_pdl-datastream._tcp"),
                                     BridgeDNSSDServiceIdentity("Leaving Printer", "_printer._tcp"),
                                 }));
}

TEST(BonjourPrinterDiscoveryTest, WithoutADaemonTheBrowseFailsAtOnceWithNothingFound) {
    const UnreachableSystemBus bus;
    const BonjourPrinterDiscovery discovery(BonjourPrinterDiscovery::printerServiceTypes(), 5);
    const BonjourBrowseOutcome outcome = discovery.browse();
    EXPECT_TRUE(outcome.services.empty());
    ASSERT_TRUE(outcome.failure);
    EXPECT_NE(outcome.failure->find("avahi"), std::string::npos) << *outcome.failure;
    EXPECT_TRUE(discovery.discover().empty());
}

} // namespace
} // namespace zephrin

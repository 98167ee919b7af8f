/*
 * Tests the printer browse against a private Avahi responder. The first test publishes four
 * services, withdraws one of them while a browse runs on another thread, and checks which
 * identities come back. The second test cuts the process off the system bus, then expects the
 * browse to report a failure that mentions avahi, find no services, and have discover return
 * nothing as well.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BonjourPrinterDiscovery.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Support/PrivateAvahi.hpp"
#include "Support/SkipUnlessCI.hpp"

namespace zephrin {
namespace {

using testing::PrivateAvahi;

TEST(BonjourPrinterDiscoveryTest, FindsTheServicesPublishedOnThePrivateResponder) {
    // unavailableReason yields a reason only when the private responder cannot be used, and that
    // reason is handed to the skip macro.
    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const PrivateAvahi avahi;
    const auto laser = avahi.publish("Office Laser", "_ipp._tcp", 631);
    const auto raw = avahi.publish("Lobby MFC", "_pdl-datastream._tcp", 9100);
    // Published but missing from the expected set below, because its type is not among the printer
    // service types that are browsed.
    const auto scanner = avahi.publish("Lobby Scanner", "_uscan._tcp", 80);
    // Held in an optional so that reset can withdraw it partway through the browse.
    std::optional<PrivateAvahi::PublishedService> leaving = avahi.publish("Leaving Printer", "_printer._tcp", 515);

    // The browse runs on its own thread, so the main thread can withdraw a service while the
    // browse is still going.
    const BonjourPrinterDiscovery discovery(BonjourPrinterDiscovery::printerServiceTypes(), 1.5);
    std::optional<BonjourBrowseOutcome> outcome;
    std::thread browse([&] { outcome = discovery.browse(); });
    // A service that goes away during the browse still counts once it was seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // Resetting the optional withdraws the service about 900 ms into the browse.
    leaving.reset();
    browse.join();

    ASSERT_TRUE(outcome);
    // No failure means the browse itself succeeded, apart from which services it found.
    EXPECT_EQ(outcome->failure, std::nullopt);
    EXPECT_EQ(outcome->services, (std::unordered_set<BridgeDNSSDServiceIdentity>{
                                     BridgeDNSSDServiceIdentity("Office Laser", "_ipp._tcp"),
                                     BridgeDNSSDServiceIdentity("Lobby MFC", "_pdl-datastream._tcp"),
                                     BridgeDNSSDServiceIdentity("Leaving Printer", "_printer._tcp"),
                                 }));
}

TEST(BonjourPrinterDiscoveryTest, WithoutADaemonTheBrowseFailsAtOnceWithNothingFound) {
    // From here on no daemon can be reached, which is the case this test checks. The 5 passed
    // below is never waited out, because the failure is expected at once.
    PrivateAvahi::isolateSystemBus();
    const BonjourPrinterDiscovery discovery(BonjourPrinterDiscovery::printerServiceTypes(), 5);
    const BonjourBrowseOutcome outcome = discovery.browse();
    EXPECT_TRUE(outcome.services.empty());
    ASSERT_TRUE(outcome.failure);
    EXPECT_NE(outcome.failure->find("avahi"), std::string::npos) << *outcome.failure;
    // discover also returns nothing when the underlying browse fails.
    EXPECT_TRUE(discovery.discover().empty());
}

} // namespace
} // namespace zephrin

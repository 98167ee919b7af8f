// The choice of the connection that makes room at the server's limit, on a clock the test moves.
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using Registry = LocalHTTPServerConnectionRegistry;
using Admission = Registry::Admission;
using SteadyTime = std::chrono::steady_clock::time_point;

class LocalHTTPServerConnectionRegistryTest : public ::testing::Test {
protected:
    // Admits connection index from its own address, noting its eviction.
    Admission admit(std::size_t index) {
        return registry.admit("192.168.1." + std::to_string(index + 1), [this, index] { evicted.push_back(index); }, entries[index]);
    }

    SteadyTime now = SteadyTime(1000s);
    Registry registry{Registry::Limits{3, 8}, [this] { return now; }};
    std::array<Registry::Entry, 6> entries;
    std::vector<std::size_t> evicted;
};

// An honest client's head may take a moment to follow its connection: a connection younger than a
// second is never the one to go, however starved it looks, and the newcomer is refused instead.
TEST_F(LocalHTTPServerConnectionRegistryTest, AConnectionYoungerThanASecondNeverMakesRoom) {
    ASSERT_EQ(admit(0), Admission::admitted);
    entries[0].markReceivingBody(now);  // a trickled body: one byte, never more
    entries[0].setReceivedBytes(1);
    now += 10s;
    ASSERT_EQ(admit(1), Admission::admitted);
    entries[1].markBusy();
    now += 500ms;
    ASSERT_EQ(admit(2), Admission::admitted);  // still waiting for its head

    // The oldest starved connection goes, not the one that has had no time to send its head.
    EXPECT_EQ(admit(3), Admission::admittedByEviction);
    EXPECT_EQ(evicted, std::vector<std::size_t>{0});

    // Now only the newcomers are starved, and both are younger than a second.
    now += 999ms;
    EXPECT_EQ(admit(4), Admission::refusedForServer);
    EXPECT_EQ(evicted, std::vector<std::size_t>{0});

    // A second after their admission those without a head are fair game, the oldest first.
    now += 1ms;
    EXPECT_EQ(admit(4), Admission::admittedByEviction);
    EXPECT_EQ(evicted, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(registry.connectionCount(), 3u);
    for (std::size_t index : {1u, 3u, 4u}) registry.remove(entries[index]);
    EXPECT_EQ(registry.connectionCount(), 0u);
}

} // namespace
} // namespace zephrin

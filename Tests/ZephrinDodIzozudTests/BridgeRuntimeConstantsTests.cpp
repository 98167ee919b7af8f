/*
 * Checks that BridgeRuntimeConstants hands out runtime defaults equal to
 * BridgeRuntimeDefaults::shared() but held in another object. It also checks that each
 * single-value accessor returns the matching field of the shared defaults.
 */
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(BridgeRuntimeConstantsTest, CopyTheSharedRuntimeDefaults) {
    const BridgeRuntimeDefaults& shared = BridgeRuntimeDefaults::shared();
    EXPECT_EQ(BridgeRuntimeConstants::bridgeRuntimeDefaults(), shared);
    // Different addresses show that the returned reference is to an object other than the shared
    // one, even though the two compare equal.
    EXPECT_NE(&BridgeRuntimeConstants::bridgeRuntimeDefaults(), &shared);
    EXPECT_EQ(BridgeRuntimeConstants::bridgeVersion(), shared.version);
    EXPECT_EQ(BridgeRuntimeConstants::bridgeHealthPath(), shared.healthPath);
    EXPECT_EQ(BridgeRuntimeConstants::maxRequestBodyBytes(), shared.maxRequestBodyBytes);
    EXPECT_EQ(BridgeRuntimeConstants::localHTTPServerRequestTimeoutMilliseconds(), shared.localHTTPServerRequestTimeoutMilliseconds);
    EXPECT_EQ(BridgeRuntimeConstants::maxCopiesPerJob(), shared.maxCopiesPerJob);
}

} // namespace
} // namespace zephrin

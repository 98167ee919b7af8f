// The main function of every test suite: GoogleTest's own, with the hang watchdog installed.
#include "Support/TestWatchdog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    zephrin::testing::installTestWatchdog();
    return RUN_ALL_TESTS();
}

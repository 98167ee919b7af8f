// The service clock and identifier maker that every print application use case reads, so tests can
// fix both. A plain value; the standard one is safe to use from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"

#include <functional>
#include <string>

namespace zephrin {

struct PrintApplicationRuntime {
    WallClock now;
    std::function<std::string()> makeID;

    // The current time and a new random UUID in its 36-character upper-case form.
    static PrintApplicationRuntime system();
};

} // namespace zephrin

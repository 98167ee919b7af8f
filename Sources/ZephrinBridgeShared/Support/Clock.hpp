// Injectable clocks: components take one of these instead of reading the time themselves, so tests
// can move time forward without sleeping. The system clocks are stateless; safe from any thread.
#pragma once

#include <chrono>
#include <functional>

namespace zephrin {

using WallClock = std::function<std::chrono::system_clock::time_point()>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline WallClock systemWallClock() {
    return [] { return std::chrono::system_clock::now(); };
}

inline MonotonicClock systemMonotonicClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace zephrin

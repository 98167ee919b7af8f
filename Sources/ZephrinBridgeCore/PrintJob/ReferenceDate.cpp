#include "ZephrinBridgeCore/PrintJob/ReferenceDate.hpp"

#include <cmath>

namespace zephrin {
namespace chrono = std::chrono;

double secondsSinceReferenceDate(chrono::system_clock::time_point time) {
    return chrono::duration<double>(time - referenceDate).count();
}

std::optional<chrono::system_clock::time_point> dateFromSecondsSinceReferenceDate(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double micros = std::round(seconds * 1e6);
    using Clock = chrono::system_clock;
    // The clock's range in microseconds from the reference date, less a second of margin so the
    // conversions below cannot overflow.
    const double reference = chrono::duration<double, std::micro>(referenceDate.time_since_epoch()).count();
    const double lowest = chrono::duration<double, std::micro>(Clock::duration::min()).count() - reference + 1e6;
    const double highest = chrono::duration<double, std::micro>(Clock::duration::max()).count() - reference - 1e6;
    if (micros < lowest || micros > highest) return std::nullopt;
    const chrono::microseconds offset{static_cast<std::int64_t>(micros)};
    return chrono::time_point_cast<Clock::duration>(Clock::time_point{referenceDate} + offset);
}

} // namespace zephrin

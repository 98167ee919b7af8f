#include "ZephrinBridgeCore/PrintJob/ReferenceDate.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <cmath>
#include <cstdint>

namespace zephrin {
namespace chrono = std::chrono;

double secondsSinceReferenceDate(chrono::system_clock::time_point time) {
    const chrono::system_clock::duration sinceEpoch = time.time_since_epoch();
    const chrono::system_clock::duration reference = referenceDate.time_since_epoch();
    chrono::system_clock::rep difference = 0;
    // Before about 1708 the distance to 2001 does not fit the clock's count; such dates are
    // measured from the epoch instead.
    if (__builtin_sub_overflow(sinceEpoch.count(), reference.count(), &difference))
        return chrono::duration<double>(sinceEpoch).count() - chrono::duration<double>(reference).count();
    return chrono::duration<double>(chrono::system_clock::duration{difference}).count();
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
    // Added in microseconds: the offset alone may lie further back than nanoseconds reach.
    return chrono::time_point_cast<Clock::duration>(chrono::sys_time<chrono::microseconds>{referenceDate} + offset);
}

chrono::system_clock::time_point decodeSecondsSinceReferenceDate(const nlohmann::json& value, std::string_view key) {
    const auto date = dateFromSecondsSinceReferenceDate(json_decoding::asDouble(value, key));
    if (!date) throw JSONDecodingError("\"" + std::string(key) + "\": date out of range");
    return *date;
}

} // namespace zephrin

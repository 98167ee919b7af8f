// How many provider calls may run at once in the light and in the heavy pool, and how many may wait
// in each. A plain value.
#pragma once

#include <algorithm>
#include <cstddef>

namespace zephrin {

struct LocalHTTPServerConcurrencyPolicy {
    static constexpr std::size_t defaultLightQueueLimit = 64;
    static constexpr std::size_t defaultHeavyQueueLimit = 16;

    std::size_t lightLimit = 2;
    std::size_t heavyLimit = 1;
    // Requests beyond these wait nowhere: they are answered 503 at once, so slow providers cannot
    // pile up work that would only time out.
    std::size_t lightQueueLimit = defaultLightQueueLimit;
    std::size_t heavyQueueLimit = defaultHeavyQueueLimit;

    // light = max(2, processors), heavy = max(1, processors / 2): heavy work keeps to about half the
    // machine so that light requests always find a permit.
    static constexpr LocalHTTPServerConcurrencyPolicy forProcessorCount(std::size_t processors) {
        return {std::max<std::size_t>(2, processors), std::max<std::size_t>(1, processors / 2)};
    }

    // forProcessorCount of the processors configured on this machine, computed once.
    static LocalHTTPServerConcurrencyPolicy production();

    friend bool operator==(const LocalHTTPServerConcurrencyPolicy&, const LocalHTTPServerConcurrencyPolicy&) = default;
};

} // namespace zephrin

// How GoogleTest shows a BridgeQueue in a failed comparison.
#pragma once

#include <ostream>

#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"

namespace zephrin {

inline void PrintTo(const BridgeQueue& queue, std::ostream* os) {
    *os << "{" << queue.queueName << ", " << queue.displayName << ", " << queue.modelName << ", "
        << queue.deviceURI.value_or("<none>") << "}";
}

} // namespace zephrin

/*
 * Copies the runtime defaults once into a function-local static and takes single values from that
 * copy into their own statics. Later calls return the same values without reading
 * BridgeRuntimeDefaults::shared() again.
 */
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"

namespace zephrin::BridgeRuntimeConstants {

const BridgeRuntimeDefaults& bridgeRuntimeDefaults() {
    static const BridgeRuntimeDefaults defaults = BridgeRuntimeDefaults::shared();
    return defaults;
}

const std::string& bridgeVersion() {
    // Initialising this static calls bridgeRuntimeDefaults() first, so each value comes from the
    // one cached copy.
    static const std::string version = bridgeRuntimeDefaults().version;
    return version;
}

const std::string& bridgeHealthPath() {
    static const std::string path = bridgeRuntimeDefaults().healthPath;
    return path;
}

std::int64_t maxRequestBodyBytes() {
    static const std::int64_t bytes = bridgeRuntimeDefaults().maxRequestBodyBytes;
    return bytes;
}

std::int64_t localHTTPServerRequestTimeoutMilliseconds() {
    static const std::int64_t milliseconds = bridgeRuntimeDefaults().localHTTPServerRequestTimeoutMilliseconds;
    return milliseconds;
}

std::int64_t maxCopiesPerJob() {
    static const std::int64_t copies = bridgeRuntimeDefaults().maxCopiesPerJob;
    return copies;
}

} // namespace zephrin::BridgeRuntimeConstants

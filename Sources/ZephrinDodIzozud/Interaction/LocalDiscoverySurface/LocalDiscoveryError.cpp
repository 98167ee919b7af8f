/*
 * Builds the three LocalDiscoveryError cases and maps errors to reason codes. Each factory writes
 * the what() text from its payload before moving that payload into detail. The mapper rethrows an
 * exception_ptr to tell a LocalDiscoveryError from any other error.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"

namespace zephrin {

LocalDiscoveryError::LocalDiscoveryError(Code code, std::string detail, std::optional<int> errorCode, const std::string& description)
    : std::runtime_error(description), code_(code), detail_(std::move(detail)), errorCode_(errorCode) {}

LocalDiscoveryError LocalDiscoveryError::invalidAdvertisement(std::string reason) {
    // The description must be built before reason is moved into detail, because reason is left
    // moved-from afterwards.
    const std::string description = "Invalid local discovery advertisement: " + reason;
    return LocalDiscoveryError(Code::invalidAdvertisement, std::move(reason), std::nullopt, description);
}

LocalDiscoveryError LocalDiscoveryError::txtRecordRejected(std::string serviceName) {
    const std::string description = "The TXT record of " + serviceName + " was rejected";
    return LocalDiscoveryError(Code::txtRecordRejected, std::move(serviceName), std::nullopt, description);
}

LocalDiscoveryError LocalDiscoveryError::netServicePublishFailed(std::string serviceName, std::optional<int> errorCode) {
    // The suffix appears only when errorCode is set: a service "A" with code 5 gives "A failed to
    // publish with code 5", and without a code gives "A failed to publish".
    const std::string description =
        serviceName + " failed to publish" + (errorCode ? " with code " + std::to_string(*errorCode) : std::string());
    return LocalDiscoveryError(Code::netServicePublishFailed, std::move(serviceName), errorCode, description);
}

std::string_view LocalDiscoveryError::reasonCode(Code code) {
    switch (code) {
    case Code::invalidAdvertisement: return "invalid-advertisement";
    case Code::txtRecordRejected: return "txt-record-rejected";
    case Code::netServicePublishFailed: return "net-service-publish-failed";
    }
    // Reached only for a Code value outside the three enumerators, such as one cast from an
    // integer.
    return "publication-failed";
}

std::string_view LocalDiscoveryErrorCodeMapper::reasonCode(const std::exception_ptr& error) const {
    if (error) {
        try {
            // Rethrowing is the only way to inspect what an exception_ptr holds. The catch-all
            // swallows every other type, so the function returns the generic code instead of
            // throwing.
            std::rethrow_exception(error);
        } catch (const LocalDiscoveryError& discoveryError) {
            return discoveryError.reasonCode();
        } catch (...) {
        }
    }
    // Also the result for a null exception_ptr.
    return "publication-failed";
}

} // namespace zephrin

/*
 * Turns each local-discovery log, metrics or audit event into one standard-output line: a fixed
 * prefix, then key=value tokens in a fixed order, with enum values written through rawValue and
 * absent optionals as "-".
 */
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryLogFormatter.hpp"

namespace zephrin::LocalDiscoveryLogFormatter {
namespace {

// An absent text becomes "-"; a present but empty text stays empty.
std::string orDash(const std::optional<std::string>& value) { return value.value_or("-"); }

// An absent port becomes "-", a present one its decimal digits, so port 0 prints "0".
std::string orDash(const std::optional<std::uint16_t>& value) { return value ? std::to_string(*value) : "-"; }

} // namespace

std::string logLine(const LocalDiscoveryLogEvent& event) {
    // Here the port is always a number, and the message goes last, written as it is with any
    // spaces.
    return "ZephrinDodIzozud local_discovery level=" + std::string(rawValue(event.level)) + " module=" + event.moduleName +
           " services=" + std::to_string(event.serviceCount) + " port=" + std::to_string(event.port) +
           " reason=" + orDash(event.reasonCode) + " message=" + event.message;
}

std::string metricsLine(const LocalDiscoveryMetricsEvent& event) {
    return "ZephrinDodIzozud metrics event=" + std::string(rawValue(event.name)) + " module=" + event.moduleName +
           " services=" + std::to_string(event.serviceCount) + " port=" + orDash(event.port) + " reason=" + orDash(event.reasonCode);
}

std::string auditLine(const LocalDiscoveryAuditEvent& event) {
    return "ZephrinDodIzozud audit event=" + std::string(rawValue(event.name)) + " outcome=" + std::string(rawValue(event.outcome)) +
           " module=" + event.moduleName + " services=" + std::to_string(event.serviceCount) + " port=" + std::to_string(event.port) +
           " reason=" + orDash(event.reasonCode);
}

} // namespace zephrin::LocalDiscoveryLogFormatter

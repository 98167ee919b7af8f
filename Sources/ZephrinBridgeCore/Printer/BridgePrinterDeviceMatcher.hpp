// Rules that compare a queue's device URI with the devices the machine sees right now (device URIs
// from lpinfo, DNS-SD services, answering sockets), and that classify IPP printer-state reasons.
// Pure functions; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/Printer/BridgeDNSSDServiceIdentity.hpp"
#include "ZephrinBridgeCore/Printer/BridgeSocketEndpoint.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::BridgePrinterDeviceMatcher {

// True when the two device URIs denote the same device: equal normalised forms, equal DNS-SD
// identities, or equal "serial" query values ignoring case.
bool liveDeviceURIsMatch(std::string_view a, std::string_view b);

// The service identity of a "dnssd://" URI whose service name ends in a known printer service
// type and ".local"; none otherwise.
std::optional<BridgeDNSSDServiceIdentity> dnssdServiceIdentity(std::string_view deviceURI);

// The endpoint of a "socket://" URI (port 9100 when it names none, a bracketed IPv6 host without
// its brackets); none for another scheme, an empty host or a port that is not 0 to 65535.
std::optional<BridgeSocketEndpoint> socketEndpoint(std::string_view deviceURI);

// The endpoints worth probing with TCP, in order, without duplicates: the socket URI's endpoint, or
// host names guessed from a "_pdl-datastream._tcp" service name; empty for any other URI.
std::vector<BridgeSocketEndpoint> socketEndpointCandidates(std::string_view deviceURI);

// True when the endpoint's host name is likely to belong to the service (shared letters and
// numbers, at least five of them on each side).
bool socketEndpointLikelyMatches(const BridgeSocketEndpoint& endpoint, const BridgeDNSSDServiceIdentity& service);

// True when any reason names a connection problem (offline-report included).
bool hasConnectionIssueReason(const std::vector<std::string>& reasons);

// True when a connection problem should be acted on: "offline-report" only counts while the printer
// is not idle.
bool hasActionableConnectionIssueReason(const std::vector<std::string>& reasons, bool printerStateIsIdle);

// True when a reason says the printer needs a person (paper, jam, door, paused, stopped).
bool hasAttentionReason(const std::vector<std::string>& reasons);

} // namespace zephrin::BridgePrinterDeviceMatcher

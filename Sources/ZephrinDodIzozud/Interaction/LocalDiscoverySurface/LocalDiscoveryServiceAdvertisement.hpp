// One DNS-SD service the bridge advertises: where, under which type and name, on which port, with
// which TXT record. Plain values; safe to copy across threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zephrin {

// The TXT record's entries by key; their order carries no meaning.
struct LocalDiscoveryTXTRecord {
    std::map<std::string, std::string> values;

    friend bool operator==(const LocalDiscoveryTXTRecord&, const LocalDiscoveryTXTRecord&) = default;
};

struct LocalDiscoveryServiceAdvertisement {
    std::string domain;
    std::string serviceType;
    std::string serviceName;
    std::uint16_t port = 0;
    LocalDiscoveryTXTRecord txtRecord;

    friend bool operator==(const LocalDiscoveryServiceAdvertisement&, const LocalDiscoveryServiceAdvertisement&) = default;
};

} // namespace zephrin

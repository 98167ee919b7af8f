// One step of a publication (requested, published, failed, stopped), for a whole publication or
// for one service, and the sink such steps are sent to. Plain values; safe to copy across threads.
// A sink may be called from any thread and must not call back into the component that sends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

enum class LocalDiscoveryPublicationEventName { publishRequested, published, publishFailed, stopped };

inline constexpr RawValueTable<LocalDiscoveryPublicationEventName, 4> localDiscoveryPublicationEventNameTable{{{
    {LocalDiscoveryPublicationEventName::publishRequested, "publish_requested"},
    {LocalDiscoveryPublicationEventName::published, "published"},
    {LocalDiscoveryPublicationEventName::publishFailed, "publish_failed"},
    {LocalDiscoveryPublicationEventName::stopped, "stopped"},
}}};

constexpr std::string_view rawValue(LocalDiscoveryPublicationEventName name) {
    return localDiscoveryPublicationEventNameTable.rawValue(name);
}

struct LocalDiscoveryPublicationEvent {
    LocalDiscoveryPublicationEventName name;
    std::optional<std::string> serviceName;   // absent for the steps of a whole publication
    std::optional<std::string> serviceType;
    int serviceCount = 0;
    std::optional<std::uint16_t> port;
    std::optional<std::string> reasonCode;    // on failures only
    std::optional<std::string> message;

    friend bool operator==(const LocalDiscoveryPublicationEvent&, const LocalDiscoveryPublicationEvent&) = default;
};

using LocalDiscoveryPublicationEventSink = std::function<void(const LocalDiscoveryPublicationEvent&)>;

} // namespace zephrin

// One row of the local printer list, identified by its queue name: the names, the queue's state from
// the last scan, its profile, type and connection labels and when the bridge last printed on it. A
// plain value; safe to copy across threads.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"
#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace zephrin {

struct PrintApplicationLocalPrinterStatusItem {
    std::string queueName;
    std::string displayName;
    std::string modelName;
    QueueStatus status = QueueStatus::unknown;
    std::string profile;
    std::string printerType;        // such as "激光打印机"
    std::string connectionMethod;   // such as "USB 连接"
    std::optional<std::chrono::system_clock::time_point> lastPrintedAt;

    // The row as the API's shared printer row: the status as its word, the last print time in the
    // API's ISO 8601 form (whole seconds, "Z").
    BridgeLocalPrinterStatusItem bridgeAPIStatusItem() const;

    friend bool operator==(const PrintApplicationLocalPrinterStatusItem&, const PrintApplicationLocalPrinterStatusItem&) = default;
};

} // namespace zephrin

// One printer as the companion apps list it, copied field by field from the service's printer list,
// with its Chinese status word. A plain value; identified by its queue name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"

namespace zephrin {

struct MacControlPrinterSummary {
    std::string queueName;
    std::string displayName;
    std::string modelName;
    std::string status;   // "idle", "printing", "paused", "searching", "offline" or "unknown"
    std::string profile;
    std::string printerType;
    std::string connectionMethod;
    std::optional<std::string> lastPrintedAt;

    static MacControlPrinterSummary from(const BridgeLocalPrinterStatusItem& item);

    const std::string& id() const { return queueName; }
    // "空闲", "正在打印", "正在查找", "离线", "已暂停" for those exact words; "正在检查" for any other.
    std::string_view statusText() const;

    friend bool operator==(const MacControlPrinterSummary&, const MacControlPrinterSummary&) = default;
};

} // namespace zephrin

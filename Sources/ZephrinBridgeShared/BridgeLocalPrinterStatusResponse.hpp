// The local printer list that the bridge service writes on its local-control printer routes and the
// companion programs read back. Plain values.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// One printer of the list; identified by its CUPS queue name.
struct BridgeLocalPrinterStatusItem {
    std::string queueName;
    std::string displayName;
    std::string modelName;
    std::string status;   // "idle", "printing", "paused", "searching", "offline" or "unknown"
    std::string profile;
    std::string printerType;
    std::string connectionMethod;
    std::optional<std::string> lastPrintedAt;   // ISO 8601

    const std::string& id() const { return queueName; }

    // The item as a JSON object; an absent lastPrintedAt is left out.
    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a required key is missing or null, or a value is mistyped.
    static BridgeLocalPrinterStatusItem fromJSON(const nlohmann::json& object);

    friend bool operator==(const BridgeLocalPrinterStatusItem&, const BridgeLocalPrinterStatusItem&) = default;
};

struct BridgeLocalPrinterStatusResponse {
    std::string message;
    std::vector<BridgeLocalPrinterStatusItem> printers;

    nlohmann::ordered_json toJSON() const;
    // Compact wire text of the list.
    std::string encode() const;
    // Throws JSONDecodingError when "message" or "printers" is missing or any value is mistyped.
    static BridgeLocalPrinterStatusResponse decode(std::string_view json);

    friend bool operator==(const BridgeLocalPrinterStatusResponse&, const BridgeLocalPrinterStatusResponse&) = default;
};

} // namespace zephrin

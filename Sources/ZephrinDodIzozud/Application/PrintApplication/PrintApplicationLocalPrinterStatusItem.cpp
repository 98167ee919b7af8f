/*
 * Turns a local printer row into the API's shared row. The status enum becomes its raw word and
 * the optional last-print time becomes text.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationLocalPrinterStatusItem.hpp"

#include "ZephrinBridgeShared/Support/ISO8601.hpp"

namespace zephrin {

BridgeLocalPrinterStatusItem PrintApplicationLocalPrinterStatusItem::bridgeAPIStatusItem() const {
    std::optional<std::string> lastPrinted;
    // When there is no time, the field stays none rather than an empty string.
    if (lastPrintedAt) lastPrinted = formatISO8601(*lastPrintedAt);
    return BridgeLocalPrinterStatusItem{queueName, displayName, modelName, std::string(rawValue(status)),
                                        profile, printerType, connectionMethod, std::move(lastPrinted)};
}

} // namespace zephrin

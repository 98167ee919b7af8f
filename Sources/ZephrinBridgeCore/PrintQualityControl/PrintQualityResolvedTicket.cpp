/*
 * Flattens the ticket's ordered options into a map sorted by key, losing the send order.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"

namespace zephrin {

std::map<std::string, std::string> PrintQualityResolvedTicket::optionMap() const {
    std::map<std::string, std::string> map;
    // insert_or_assign makes a later duplicate key win over an earlier one.
    for (const PrintQualityOptionAssignment& option : options) map.insert_or_assign(option.key, option.value);
    return map;
}

} // namespace zephrin

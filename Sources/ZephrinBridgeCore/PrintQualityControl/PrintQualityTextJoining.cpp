/*
 * Joins name lists with commas, delegating to the shared joined helper.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"

#include "ZephrinBridgeShared/Support/TextJoining.hpp"

namespace zephrin {

std::string joinedWithCommas(const std::vector<std::string>& texts) { return joined(texts, ","); }

std::string joinedControlIDs(const PrintQualityControlsSchema& schema) {
    std::vector<std::string> ids;
    // Ids are collected in schema order, so controls "a" then "b" join to "a,b".
    ids.reserve(schema.controls.size());
    for (const PrintQualityControl& control : schema.controls) ids.push_back(control.id);
    return joinedWithCommas(ids);
}

} // namespace zephrin

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"

namespace zephrin {

std::string joinedWithCommas(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += ',';
        joined += texts[i];
    }
    return joined;
}

std::string joinedControlIDs(const PrintQualityControlsSchema& schema) {
    std::vector<std::string> ids;
    ids.reserve(schema.controls.size());
    for (const PrintQualityControl& control : schema.controls) ids.push_back(control.id);
    return joinedWithCommas(ids);
}

} // namespace zephrin

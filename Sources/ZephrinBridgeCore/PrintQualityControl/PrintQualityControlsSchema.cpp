/*
 * Looks up a control by id with a linear scan; the pointer refers into controls.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityControlsSchema.hpp"

namespace zephrin {

const PrintQualityControl* PrintQualityControlsSchema::control(std::string_view id) const {
    for (const PrintQualityControl& candidate : controls)
        if (candidate.id == id) return &candidate;
    return nullptr;
}

} // namespace zephrin

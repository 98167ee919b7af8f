// Joining of name lists for evidence and fingerprints: "," between items, no blanks, the empty text
// for an empty list. Pure; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityControlsSchema.hpp"

#include <string>
#include <vector>

namespace zephrin {

// The texts joined with ",".
std::string joinedWithCommas(const std::vector<std::string>& texts);

// The id of every control, in schema order, joined with ",".
std::string joinedControlIDs(const PrintQualityControlsSchema& schema);

} // namespace zephrin

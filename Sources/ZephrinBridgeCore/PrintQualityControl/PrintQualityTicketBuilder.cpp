/*
 * Accumulates ticket options; setting an existing key overwrites its value in place.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketBuilder.hpp"

namespace zephrin {

void PrintQualityTicketBuilder::set(std::string_view key, std::string_view value) {
    for (PrintQualityOptionAssignment& option : options_) {
        // Keeps the key's first position, so re-setting never changes send order; keys compare
        // exactly, case included.
        if (option.key == key) {
            option.value = std::string(value);
            return;
        }
    }
    options_.push_back({std::string(key), std::string(value)});
}

} // namespace zephrin

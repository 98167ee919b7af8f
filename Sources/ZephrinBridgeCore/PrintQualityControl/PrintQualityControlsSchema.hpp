// The quality controls offered to the phone for one queue, in the order the phone shows them, with
// their choices and defaults. Plain values; safe to share across threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct PrintQualityControlChoice {
    std::string value;  // the app value the phone sends back
    std::string label;
    std::optional<std::string> labelLocale;
    bool isRecommended = false;

    friend bool operator==(const PrintQualityControlChoice&, const PrintQualityControlChoice&) = default;
};

struct PrintQualityControl {
    std::string id;
    std::string label;
    std::string defaultValue;
    std::vector<PrintQualityControlChoice> choices;  // display order
    bool isUserAdjustable = false;
    std::string reason;  // reason keyword: why the control is offered or fixed

    friend bool operator==(const PrintQualityControl&, const PrintQualityControl&) = default;
};

struct PrintQualityControlsSchema {
    std::vector<PrintQualityControl> controls;

    // The first control, in list order, with this id; none when there is no such control.
    const PrintQualityControl* control(std::string_view id) const;

    friend bool operator==(const PrintQualityControlsSchema&, const PrintQualityControlsSchema&) = default;
};

} // namespace zephrin

// A ticket under construction: an ordered list of CUPS options in which setting a key again replaces
// its value in place, so a key keeps the position of its first setting and never occurs twice.
// A plain value; not for concurrent mutation.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

class PrintQualityTicketBuilder {
public:
    // Replaces the value of an equal key in place, or appends the assignment.
    void set(std::string_view key, std::string_view value);

    const std::vector<PrintQualityOptionAssignment>& options() const { return options_; }

private:
    std::vector<PrintQualityOptionAssignment> options_;
};

} // namespace zephrin

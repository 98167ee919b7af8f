// A ticket being shaped for CUPS: its options as "-o name=value" argument pairs, how the quality
// intent was mapped, whether borderless media was applied, why the translation fell back, and the
// evidence shown to the phone inside the applied ticket. A plain value; safe to copy across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct ResolvedBridgePrintTicket {
    std::vector<std::string> options;
    std::string mappingSource;
    bool appliedBorderless = false;
    std::optional<std::string> fallbackReason;
    nlohmann::json driverEvidence = nlohmann::json::object();   // texts, booleans and numbers

    friend bool operator==(const ResolvedBridgePrintTicket&, const ResolvedBridgePrintTicket&) = default;
};

} // namespace zephrin

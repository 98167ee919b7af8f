// Ticket strategies per driver family and the borderless fallback reason, from the resource
// "ticket-strategies" or the compiled profile. The process's profile is loaded once and read-only
// afterwards; every operation is safe from any thread (a missing strategy is recorded under the
// diagnostics lock).
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityDriverFamily.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResource.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// The strategy a ticket follows: its identifier, mapping source and fixed CUPS options.
struct PrintQualityTicketStrategy {
    PrintQualityDriverFamily driverFamily = PrintQualityDriverFamily::fallback;  // the family asked for
    std::string strategyID;
    std::string mappingSource;
    std::vector<PrintQualityOptionAssignment> fixedAssignments;  // in order; "print-scaling" is never applied

    friend bool operator==(const PrintQualityTicketStrategy&, const PrintQualityTicketStrategy&) = default;
};

struct PrintQualityTicketStrategyProfile {
    struct FallbackReasons {
        std::string borderlessPageSizeNotFound;
        friend bool operator==(const FallbackReasons&, const FallbackReasons&) = default;
    };

    struct StrategyEntry {
        std::string strategyID;
        std::string mappingSource;
        std::vector<PrintQualityOptionAssignment> fixedAssignments;
        friend bool operator==(const StrategyEntry&, const StrategyEntry&) = default;
    };

    static constexpr PrintQualityProfileResource resource = PrintQualityProfileResource::ticketStrategies;

    std::int64_t schemaVersion = 0;
    FallbackReasons fallbackReasons;
    std::map<std::string, StrategyEntry, std::less<>> strategies;  // by driver-family raw value

    // Decodes the profile's JSON text; throws JSONDecodingError when a required key is missing, null
    // or of the wrong type. Unknown keys are ignored.
    static PrintQualityTicketStrategyProfile decode(std::string_view json);

    // The profile compiled into the service, built once.
    static const PrintQualityTicketStrategyProfile& fallback();

    // The profile from provider, or a copy of the compiled one when it is missing or invalid (the
    // failure is recorded in PrintQualityProfileResourceDiagnostics). Never fails.
    static PrintQualityTicketStrategyProfile load(const PrintQualityProfileResourceProviding& provider);

    // The profile from the core resource bundle, as above; ends the process when the bundle cannot be found.
    static PrintQualityTicketStrategyProfile load();

    // The family's strategy; a family without an entry gets the "fallback" entry, or the built-in
    // fallback strategy when that is missing too, and the gap is recorded each time. Never fails.
    PrintQualityTicketStrategy strategy(PrintQualityDriverFamily family) const;

    friend bool operator==(const PrintQualityTicketStrategyProfile&, const PrintQualityTicketStrategyProfile&) = default;
};

namespace PrintQualityTicketStrategyCatalog {

// The process's profile: the resource of the core bundle, else the compiled profile; loaded once.
const PrintQualityTicketStrategyProfile& profile();

// The strategy for a family from the process's profile (see PrintQualityTicketStrategyProfile::strategy).
PrintQualityTicketStrategy strategy(PrintQualityDriverFamily family);

// The reason written into a ticket whose borderless request found no borderless page size.
const std::string& borderlessPageSizeNotFoundFallbackReason();

} // namespace PrintQualityTicketStrategyCatalog
} // namespace zephrin

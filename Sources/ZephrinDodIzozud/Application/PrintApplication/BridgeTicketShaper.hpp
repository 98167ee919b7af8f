// Shapes the ticket the service applies to CUPS after the quality translator has made its ordered
// options, in the same steps on every ticket path: the bridge ticket with its base evidence, the
// phone's expert overrides (refusing what the queue's driver or the CUPS safety gate would not take)
// with the borderless media options settled, then the "fill" scaling when the content must fill the
// physical page. Also reads a queue's driver option definitions with their PPD labels, and the
// borderless scaling factor of a page size. Holds only what it was built with; safe from any thread
// when its port is.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityIntent.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueuePPDReader.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/ResolvedBridgePrintTicket.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

using PrintQualityOptionDefinitions = std::map<std::string, PrintQualityOptionDefinition>;

class BridgeTicketShaper {
public:
    // Requires: printSystem is not null.
    BridgeTicketShaper(std::shared_ptr<PrintSystemPort> printSystem, PrintQueuePPDReader ppdReader, PrintApplicationSupport support);

    // The translated ticket with its options as argument pairs in their order, and evidence of the
    // queue, the intent's paper, quality and borderless wish and the strategy, under the translator's
    // own evidence. Never fails.
    static ResolvedBridgePrintTicket bridgeTicket(const PrintQualityResolvedTicket& translated, const std::string& queueName,
                                                  const PrintQualityIntent& intent);

    // The ticket with every override set over the translator's value, then the borderless decision by
    // the resulting page size: "EPIJ_Bdls" and "EPIJ_exmg" dropped for a bordered page, set to the
    // queue's "1" and (unless overridden) "0" for a borderless one. With overrides the options come
    // back sorted by name. Unchanged without overrides. Throws PrintApplicationError validationMismatch
    // for the first override whose option the queue lacks or whose value it does not declare exactly,
    // or that the CUPS safety gate would refuse.
    ResolvedBridgePrintTicket resolvedTicket(const ResolvedBridgePrintTicket& ticket, const std::string& queueName,
                                             const std::map<std::string, std::string>& overrides,
                                             const PrintQualityOptionDefinitions& optionsByName) const;

    // The ticket with "print-scaling" set to the queue's "fill" when physical page scaling is required
    // or the image must stay inside the printable area, and the queue offers it; unchanged otherwise.
    static ResolvedBridgePrintTicket adjustedTicket(const ResolvedBridgePrintTicket& ticket, std::string_view contentPlacement,
                                                    bool requiresPhysicalPageScaling,
                                                    const PrintQualityOptionDefinition* printScalingOption);

    // The PPD's enlargement factor of the options' (trimmed) page size when borderless media is applied
    // and the factor exceeds 1.0001; none otherwise. Reads the PPD on every call.
    std::optional<double> borderlessScalingFactor(const std::string& queueName, const std::map<std::string, std::string>& optionMap,
                                                  bool appliedBorderless) const;

    // The queue's driver options with their PPD labels; the empty map, after recording
    // "driver_option_definitions_failed", when the print system cannot read them. Never fails.
    PrintQualityOptionDefinitions cupsOptionDefinitions(const std::string& queueName) const;

private:
    std::shared_ptr<PrintSystemPort> printSystem_;
    PrintQueuePPDReader ppdReader_;
    PrintApplicationSupport support_;
};

} // namespace zephrin

// Turns a queue's capability into the values of the capability document: the summary and the controls
// schema as they are; the driver options offered as expert controls (only options and choices the CUPS
// safety gate lets through, so every offered choice can be printed), in display order with labels and
// the value the ticket would give them; and a display label for each recommended option value. Labels
// come from the driver's own localized PPD labels, else from the shared expert-option tables. Pure
// functions of their arguments and the read-only label tables; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityPayload.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::BridgeQualityCapabilityPayloadMapper {

using OptionDefinitions = std::map<std::string, PrintQualityOptionDefinition>;

// The capability's source, lists and option count; with includeOptions every driver option in the
// file browser's order of names.
PrintQualityCapabilitySummaryPayload capabilitySummary(const UnifiedPrintCapability& capability, bool includeOptions);

// Every control and choice in schema order, unchanged.
PrintQualityControlsSchemaPayload controlsSchema(const PrintQualityControlsSchema& schema);

// For every recommended option: the driver's label of its value when the driver localized it, else
// the shared tables' label (the driver's text, or the value, as fallback). Exactly the recommended keys.
std::map<std::string, std::string> recommendedDisplayValues(const std::map<std::string, std::string>& recommendedOptions,
                                                            const OptionDefinitions& optionsByName);

// The driver options the phone may fine-tune: one per recommended key that reaches a driver option
// through its synonyms (the key sorting first keeps a shared option), never "EPIJ_Bdls" or an option
// without choices, sorted by rank then name, each with its resolved recommended value and its choices.
std::vector<PrintQualityExpertControlPayload> expertControls(const OptionDefinitions& optionsByName,
                                                             const std::map<std::string, std::string>& recommendedOptions);

// The sort rank of an option key: 0 page size, 1 media type, 2 quality and resolution, 3 Epson
// expansion, 4 Epson colour and ink options, 10 every other key.
int expertControlSortRank(std::string_view key);

} // namespace zephrin::BridgeQualityCapabilityPayloadMapper

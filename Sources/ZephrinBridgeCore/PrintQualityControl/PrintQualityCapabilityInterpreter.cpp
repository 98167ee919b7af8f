/*
 * Builds a queue's unified capability from its option map. It copies the options and their names,
 * then adds the Epson family when it applies. The dictionary IDs and controls schema are derived
 * last, from the capability filled so far.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"

#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"

namespace zephrin::PrintQualityCapabilityInterpreter {

UnifiedPrintCapability interpret(const std::map<std::string, PrintQualityOptionDefinition>& optionsByName, std::string_view source,
                                 const DriverFamilyMenuProfile& menu) {
    UnifiedPrintCapability capability;
    // An empty option map records the source as none, whatever source was passed.
    capability.source = optionsByName.empty() ? std::string(PrintQualityCapabilitySource::none) : std::string(source);
    capability.optionsByName = optionsByName;
    // The map's byte order is the ascending order by character code.
    for (const auto& [name, option] : optionsByName) capability.detectedOptionNames.push_back(name);
    // The Epson private family needs both the Epson media key and the Epson quality key; either
    // one alone adds nothing.
    if (optionsByName.contains(std::string(CUPSOptionKey::epsonMedia)) && optionsByName.contains(std::string(CUPSOptionKey::epsonQuality)))
        capability.privateFamilies.emplace_back(rawValue(PrintQualityPrivateFamily::epsonEPIJ));
    capability.matchedDictionaryIDs = DriverFamilyMenuDictionary::matchedDictionaryIDs(optionsByName);
    // The capability is passed here as filled above, so this call must stay after the fields are
    // set.
    capability.controlsSchema = DriverFamilyMenuDictionary::controlsSchema(capability, menu);
    return capability;
}

} // namespace zephrin::PrintQualityCapabilityInterpreter

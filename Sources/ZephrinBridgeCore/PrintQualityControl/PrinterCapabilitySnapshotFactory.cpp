/*
 * Builds a queue's snapshot by interpreting its options once, then copies the resulting schema and
 * derives an evidence map from the same capability. The evidence uses the PrintQualityEvidenceKey
 * names, which differ from the "pqs_"-prefixed keys of a resolved ticket. The result depends only
 * on the arguments and the menu profile.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshotFactory.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"

namespace zephrin::PrinterCapabilitySnapshotFactory {

PrinterCapabilitySnapshot makeSnapshot(std::string_view queueName, const std::map<std::string, PrintQualityOptionDefinition>& optionsByName,
                                       std::string_view source, const DriverFamilyMenuProfile& menu) {
    PrinterCapabilitySnapshot snapshot;
    snapshot.queueName = std::string(queueName);
    snapshot.capability = PrintQualityCapabilityInterpreter::interpret(optionsByName, source, menu);
    // Copied after interpretation so the two schema fields are equal, as the snapshot type states.
    snapshot.controlsSchema = snapshot.capability.controlsSchema;
    // The reference is taken after the assignment so the evidence reads the stored capability
    // rather than a temporary one.
    const UnifiedPrintCapability& capability = snapshot.capability;
    // Every value is derived from the stored capability, so the evidence matches the snapshot it
    // describes.
    snapshot.evidence = {
        {std::string(PrintQualityEvidenceKey::queue), snapshot.queueName},
        {std::string(PrintQualityEvidenceKey::source), capability.source},
        {std::string(PrintQualityEvidenceKey::detectedOptions), joinedWithCommas(capability.detectedOptionNames)},
        {std::string(PrintQualityEvidenceKey::matchedDictionaries), joinedWithCommas(capability.matchedDictionaryIDs)},
        {std::string(PrintQualityEvidenceKey::privateFamilies), joinedWithCommas(capability.privateFamilies)},
        {std::string(PrintQualityEvidenceKey::controlIDs), joinedControlIDs(capability.controlsSchema)},
    };
    return snapshot;
}

} // namespace zephrin::PrinterCapabilitySnapshotFactory

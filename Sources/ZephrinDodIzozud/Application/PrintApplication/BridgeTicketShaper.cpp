/*
 * Implements the shaping steps in the order callers apply them. bridgeTicket wraps the
 * translator's options and evidence. resolvedTicket sets the phone's overrides over that and then
 * re-decides borderless media from the resulting page size. adjustedTicket may then add a
 * print-scaling value. Two queue readers fetch the driver option definitions and a PPD borderless
 * factor. Options travel inside tickets as argument pairs, but any step that edits them first
 * turns them into a name-keyed map, so an edited ticket's options come back in name order.
 * Evidence is a JSON object copied forward and amended at each step rather than rebuilt.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/BridgeImageBundlePrintScalingPolicy.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSDriverOptionDefinitionMapper.hpp"

namespace zephrin {

namespace {

namespace Key = BridgeAPIConstants::QualityPayload;
namespace TicketKey = BridgeAPIConstants::TicketValueKey;

// Evidence key under which resolvedTicket records the applied overrides in the text built by
// overridesText.
constexpr std::string_view expertOverridesKey = "expert_overrides";
// A factor this close to 1 enlarges nothing worth reporting.
constexpr double smallestReportedScalingFactor = 1.0001;

// The refusal of an override naming an option the queue (or the safety gate) does not take.
PrintApplicationError unsupportedOption(const std::string& name) {
    return PrintApplicationError(PrintApplicationErrorCode::validationMismatch, "当前打印机不支持参数 " + name + "，请重新选择配置详情。");
}

// The refusal of an override whose value the option does not offer (or the safety gate refuses).
PrintApplicationError unsupportedValue(const std::string& name, const std::string& value) {
    return PrintApplicationError(PrintApplicationErrorCode::validationMismatch,
                                 "当前打印机参数 " + name + " 不支持取值 " + value + "，请重新选择配置详情。");
}

// The definition of the option, or null when the queue has none.
const PrintQualityOptionDefinition* definition(const PrintQualityOptionDefinitions& optionsByName, std::string_view name) {
    // The string_view is copied into a std::string because the map's default ordering only accepts
    // std::string keys; the returned pointer stays valid only while optionsByName is alive and
    // unchanged.
    const auto found = optionsByName.find(std::string(name));
    return found == optionsByName.end() ? nullptr : &found->second;
}

// The overrides as one text: "name=value" pairs in ascending name order, joined by ",".
std::string overridesText(const std::map<std::string, std::string>& overrides) {
    // The std::map iterates in name order, so {"B":"2","A":"1"} gives "A=1,B=2" whatever order the
    // phone sent.
    std::vector<std::string> pairs;
    for (const auto& [name, value] : overrides) pairs.push_back(name + "=" + value);
    return joinedWithCommas(pairs);
}

// Sets every override into the options, after checking it against the queue's definitions and the
// safety gate's allowlists. Throws validationMismatch at the first override that fails.
void applyOverrides(const std::map<std::string, std::string>& overrides, const PrintQualityOptionDefinitions& optionsByName,
                    std::map<std::string, std::string>& options) {
    // Overrides are checked in ascending name order, so with two bad overrides the error names the
    // alphabetically first; values already set before the throw are lost with the caller's local
    // options map.
    for (const auto& [name, value] : overrides) {
        const PrintQualityOptionDefinition* option = definition(optionsByName, name);
        // The name must be both declared by the queue's driver and on the gate's key allowlist; if
        // either is missing the name is refused before its value is looked at.
        if (option == nullptr || ZRCUPSAllowedOptionKeys().count(name) == 0) throw unsupportedOption(name);
        // Once both value checks pass, the override replaces whatever value the translator chose
        // for that option.
        if (!option->supports(value) || !ZRCUPSAllowsOption(name, value)) throw unsupportedValue(name, value);
        options[name] = value;
    }
}

// Settles the Epson borderless options for the page size the options now carry; returns whether the
// ticket is borderless.
bool settleBorderlessOptions(bool wasBorderless, const std::map<std::string, std::string>& overrides,
                             const PrintQualityOptionDefinitions& optionsByName, std::map<std::string, std::string>& options) {
    const std::string borderlessKey(CUPSOptionKey::epsonBorderless);
    const std::string expansionKey(CUPSOptionKey::epsonExpansion);
    // The earlier borderless decision holds only when the options carry no page size; a present
    // page size decides on its own, so an override to a bordered size turns borderless off even if
    // the translator chose it.
    bool borderless = wasBorderless;
    if (const auto pageSize = options.find(std::string(CUPSOptionKey::pageSize)); pageSize != options.end())
        borderless = DriverFamilyMenuDictionary::pageSizeValueLooksBorderless(pageSize->second);
    // For a bordered page both Epson options are removed, including any value an override set for
    // them.
    if (!borderless) {
        options.erase(borderlessKey);
        options.erase(expansionKey);
        return false;
    }
    // Borderless is set to the value the definition returns for the enabled flag only when the
    // queue defines the option and supports that value; otherwise the option is left as it was.
    if (const PrintQualityOptionDefinition* option = definition(optionsByName, borderlessKey))
        if (auto enabled = option->supportedValue(std::string(BridgeAPIConstants::Flag::enabled))) options[borderlessKey] = *enabled;
    // Expansion is forced to the disabled value only when the phone did not override it, so an
    // explicit expansion override survives a borderless page.
    if (overrides.count(expansionKey) == 0)
        if (const PrintQualityOptionDefinition* option = definition(optionsByName, expansionKey))
            if (auto disabled = option->supportedValue(std::string(BridgeAPIConstants::Flag::disabled))) options[expansionKey] = *disabled;
    return true;
}

} // namespace

BridgeTicketShaper::BridgeTicketShaper(std::shared_ptr<PrintSystemPort> printSystem, PrintQueuePPDReader ppdReader,
                                       PrintApplicationSupport support)
    : printSystem_(std::move(printSystem)), ppdReader_(std::move(ppdReader)), support_(std::move(support)) {}

ResolvedBridgePrintTicket BridgeTicketShaper::bridgeTicket(const PrintQualityResolvedTicket& translated, const std::string& queueName,
                                                           const PrintQualityIntent& intent) {
    // The base entries are written first and the translator's evidence is then assigned over them,
    // so a translator key equal to a base key replaces the base value.
    nlohmann::json evidence = {{Key::queue, queueName},
                               {Key::paperSize, intent.paperSize},
                               {Key::paperType, intent.paperType},
                               {Key::printQuality, intent.printQuality},
                               {Key::requestedBorderless, intent.usesBorderlessMedia},
                               {Key::pqsStrategyID, translated.strategyID}};
    for (const auto& [key, value] : translated.evidence) evidence[key] = value;
    return ResolvedBridgePrintTicket{BridgeCUPSOptionMapper::arguments(translated.options), translated.mappingSource,
                                     translated.appliedBorderless, translated.fallbackReason, std::move(evidence)};
}

ResolvedBridgePrintTicket BridgeTicketShaper::resolvedTicket(const ResolvedBridgePrintTicket& ticket, const std::string& queueName,
                                                             const std::map<std::string, std::string>& overrides,
                                                             const PrintQualityOptionDefinitions& optionsByName) const {
    // Without overrides the options keep their translator order, and no expert_overrides entry or
    // new scaling evidence is added.
    if (overrides.empty()) return ticket;
    std::map<std::string, std::string> options = BridgeCUPSOptionMapper::optionMap(ticket.options);
    applyOverrides(overrides, optionsByName, options);
    // Borderless is settled only after every override is applied, so it sees the final page size.
    const bool borderless = settleBorderlessOptions(ticket.appliedBorderless, overrides, optionsByName, options);

    nlohmann::json evidence = ticket.driverEvidence;
    evidence[expertOverridesKey] = overridesText(overrides);
    evidence[Key::appliedBorderless] = borderless;
    // The factor is recomputed from the final options; when none applies, any factor inherited in
    // the evidence is erased so the evidence does not report an enlargement the ticket no longer
    // has.
    if (const auto factor = borderlessScalingFactor(queueName, options, borderless)) {
        evidence[Key::borderlessScalingFactor] = *factor;
    } else {
        evidence.erase(std::string(Key::borderlessScalingFactor));
    }
    return ResolvedBridgePrintTicket{BridgeCUPSOptionMapper::arguments(options), ticket.mappingSource, borderless,
                                     ticket.fallbackReason, std::move(evidence)};
}

ResolvedBridgePrintTicket BridgeTicketShaper::adjustedTicket(const ResolvedBridgePrintTicket& ticket, std::string_view contentPlacement,
                                                             bool requiresPhysicalPageScaling,
                                                             const PrintQualityOptionDefinition* printScalingOption) {
    // The policy decides whether a scaling value applies and which one; with no value the ticket,
    // its option order and its evidence stay untouched.
    const std::optional<std::string> scaling = BridgeImageBundlePrintScalingPolicy::physicalPageScalingOverrideValue(
        contentPlacement, requiresPhysicalPageScaling, printScalingOption);
    if (!scaling) return ticket;
    std::map<std::string, std::string> options = BridgeCUPSOptionMapper::optionMap(ticket.options);
    // The value replaces any print-scaling option already present, including one set by an
    // override.
    options[std::string(CUPSOptionKey::printScaling)] = *scaling;
    ResolvedBridgePrintTicket adjusted = ticket;
    adjusted.options = BridgeCUPSOptionMapper::arguments(options);
    // The evidence records the placement, the requirement and the chosen value, so the ticket
    // shows why the scaling was added.
    adjusted.driverEvidence[TicketKey::contentPlacement] = contentPlacement;
    adjusted.driverEvidence[TicketKey::requiresPhysicalPageScaling] = requiresPhysicalPageScaling;
    adjusted.driverEvidence[TicketKey::printScaling] = *scaling;
    return adjusted;
}

std::optional<double> BridgeTicketShaper::borderlessScalingFactor(const std::string& queueName,
                                                                  const std::map<std::string, std::string>& optionMap,
                                                                  bool appliedBorderless) const {
    const auto pageSize = optionMap.find(std::string(CUPSOptionKey::pageSize));
    if (pageSize == optionMap.end()) return std::nullopt;
    const std::string trimmed = trimmingWhitespaceAndNewlines(pageSize->second);
    // A missing page size, one blank after trimming, or a bordered ticket gives no factor without
    // reading the PPD; otherwise the trimmed size is the one looked up.
    if (trimmed.empty() || !appliedBorderless) return std::nullopt;
    const std::optional<double> factor = ppdReader_.pageSizeMetadata(queueName).borderlessScalingFactor(trimmed);
    // Factors at or below the threshold count as none: 1.00005 gives none, while 1.02 is returned.
    if (!factor || *factor <= smallestReportedScalingFactor) return std::nullopt;
    return factor;
}

PrintQualityOptionDefinitions BridgeTicketShaper::cupsOptionDefinitions(const std::string& queueName) const {
    const PPDLocalizedLabels labels = ppdReader_.labels(queueName);
    try {
        return CUPSDriverOptionDefinitionMapper::map(printSystem_->driverOptionRecords(queueName), labels);
    } catch (const std::exception& error) {
        // The error text is recorded both as the message and as printSystemFailure; an empty map
        // later passed to resolvedTicket makes every override fail as an unsupported option.
        support_.record(PrintApplicationLogLevel::warning, "driver_option_definitions_failed", {.queueName = queueName}, error.what(),
                        {{"printSystemOperation", "driverOptionDefinitions"}, {"printSystemFailure", error.what()}});
        return {};
    }
}

} // namespace zephrin

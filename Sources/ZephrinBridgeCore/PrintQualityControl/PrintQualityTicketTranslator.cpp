/*
 * Turns a quality intent and a queue's interpreted capability into a resolved ticket of CUPS
 * options, plus an evidence map that explains each choice. translate fills one
 * PrintQualityTicketBuilder in a fixed order: page size or media fallback, resolution or generic
 * quality options, media type, Epson photo options, the strategy's fixed options, then print
 * scaling. A later step that sets a key already present overwrites its value but keeps its first
 * position. The helpers choose only among values the queue declares, and they take candidate lists
 * and mapping reasons from the menu dictionary.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketTranslator.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketBuilder.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/BridgeImageBundlePrintScalingPolicy.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zephrin::PrintQualityTicketTranslator {
namespace {
namespace Dictionary = DriverFamilyMenuDictionary;

// The evidence keys of a resolved ticket.
namespace EvidenceKey {
// The first three keys and the last three are written for every ticket; each of the others is
// written only when its step chose a value.
constexpr const char* capabilitySource = "pqs_capability_source";
constexpr const char* detectedOptions = "detected_options";
constexpr const char* matchedDictionaries = "matched_dictionaries";
constexpr const char* pageSize = "page_size";
constexpr const char* pageSizeMapping = "page_size_mapping";
constexpr const char* mediaFallback = "media_fallback";
constexpr const char* resolution = "resolution";
constexpr const char* mediaType = "media_type";
constexpr const char* epsonPhotoOptions = "epson_photo_options";
constexpr const char* printScaling = "print_scaling";
constexpr const char* strategyID = "pqs_strategy_id";
constexpr const char* privateFamilies = "pqs_private_families";
constexpr const char* controlIDs = "pqs_control_ids";
} // namespace EvidenceKey

// borderless records whether the chosen value itself looks borderless and becomes the ticket's
// appliedBorderless; reason is the mapping reason written into the evidence.
struct PageSizeChoice {
    std::string value;
    bool borderless = false;
    std::string reason;
};

// The queue's page size for the paper size: a borderless candidate, else a declared borderless value
// that holds a plain candidate, else a plain candidate; none when the queue has no "PageSize" or
// declares no candidate.
std::optional<PageSizeChoice> selectedCUPSPageSize(std::string_view paperSize, bool wantsBorderless,
                                                   const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    const PrintQualityOptionDefinition* option = capability.option(CUPSOptionKey::pageSize);
    if (option == nullptr) return std::nullopt;
    // Computed up front because the fuzzy borderless scan and the final plain attempt both need
    // it.
    const std::vector<std::string> standard = Dictionary::standardPageSizeCandidates(paperSize, menu);
    if (wantsBorderless) {
        // The borderless candidate list can still yield a plain value, so the result is tested
        // again; it counts as borderless only if the dictionary says it looks borderless, and
        // otherwise it is reported with the fallback-standard reason.
        if (auto value = option->preferredValue(Dictionary::pageSizeCandidates(paperSize, true, menu))) {
            const bool borderless = Dictionary::pageSizeValueLooksBorderless(*value, menu);
            const std::string& reason = borderless ? Dictionary::exactBorderlessPageSizeMappingReason(menu)
                                                   : Dictionary::borderlessFallbackStandardPageSizeMappingReason(menu);
            return PageSizeChoice{*value, borderless, reason};
        }
        // Fuzzy pass in declared order: the first declared value that the dictionary deems
        // borderless and whose lowercase form contains a lowercased standard candidate wins.
        for (const std::string& declared : option->values) {
            const std::string lower = lowercased(declared);
            if (!Dictionary::pageSizeValueLooksBorderless(lower, menu)) continue;
            // Empty candidates are skipped because an empty string is found inside every value and
            // would match the first borderless value.
            for (const std::string& candidate : standard)
                if (!candidate.empty() && lower.find(lowercased(candidate)) != std::string::npos)
                    return PageSizeChoice{declared, true, Dictionary::fuzzyBorderlessPageSizeMappingReason(menu)};
        }
    }
    // Reached when borderless was not wanted or both borderless passes failed; the reason shows
    // whether borderless had been asked for.
    if (auto value = option->preferredValue(standard)) {
        const std::string& reason = wantsBorderless ? Dictionary::borderlessFallbackStandardPageSizeMappingReason(menu)
                                                    : Dictionary::exactStandardPageSizeMappingReason(menu);
        return PageSizeChoice{*value, false, reason};
    }
    // The caller then tries the dictionary's media fallback instead of PageSize.
    return std::nullopt;
}

// A signed decimal integer and nothing else; none on any other text or on overflow.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A magnitude too large for int64 sets an error from from_chars and gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Because the magnitude is parsed as positive, the most negative int64 itself overflows and
    // gives none.
    return negative ? -value : value;
}

// proof takes the lowest declared resolution, best the highest, anything else the lower middle; the
// earliest declared value stands for each resolution.
std::optional<std::string> selectedDeclaredResolution(std::string_view printQuality, const PrintQualityOptionDefinition& option) {
    // position keeps the index into option.values so the queue's own spelling can be returned.
    struct Entry {
        std::size_t position;
        std::int64_t dpi;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < option.values.size(); ++i)
        if (const auto dpi = parsedResolutionDPI(option.values[i])) entries.push_back({i, *dpi});
    if (entries.empty()) return std::nullopt;
    // The sort is ascending by dpi with ties broken by position, so std::unique keeps the earliest
    // declared value for each dpi.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.dpi != b.dpi ? a.dpi < b.dpi : a.position < b.position; });
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.dpi == b.dpi; }),
                  entries.end());
    // Example: declared "300dpi", "600dpi", "360x720dpi", "1200dpi" give 300, 600, 360, 1200,
    // sorted to 300, 360, 600, 1200; the middle index is (4-1)/2=1, so "360x720dpi" is chosen;
    // "proof" picks "300dpi" and "best" picks "1200dpi". With a single entry, every quality gets
    // index 0.
    std::size_t index = (entries.size() - 1) / 2;
    if (printQuality == "proof") index = 0;
    else if (printQuality == "best") index = entries.size() - 1;
    return option.values[entries[index].position];
}

// The declared resolution for the quality, else the driver default, else the profile's candidates,
// in the queue's spelling; none when the queue declares none of them.
std::optional<std::string> selectedCUPSResolution(std::string_view printQuality, const PrintQualityOptionDefinition& option,
                                                  const DriverFamilyMenuProfile& menu) {
    // Any parsable declared value decides the result; the default and profile candidates matter
    // only when none of the declared values parses.
    if (auto value = selectedDeclaredResolution(printQuality, option)) return value;
    std::vector<std::string> candidates;
    // The driver default is tried before the profile's candidates.
    if (option.defaultValue) candidates.push_back(*option.defaultValue);
    const std::vector<std::string> profileCandidates = Dictionary::resolutionCandidates(printQuality, menu);
    candidates.insert(candidates.end(), profileCandidates.begin(), profileCandidates.end());
    return option.preferredValue(candidates);
}

// The Epson photo options that the queue declares, in rule order, each key once.
std::vector<PrintQualityOptionAssignment> epsonPhotoDriverOptions(std::string_view paperType, std::string_view printQuality,
                                                                  bool appliedBorderless, const UnifiedPrintCapability& capability,
                                                                  const DriverFamilyMenuProfile& menu) {
    // A builder is used so that a later rule for the same key replaces the earlier value in place.
    PrintQualityTicketBuilder options;
    for (const PrintQualityCandidateRule& rule : Dictionary::epsonPhotoRules(paperType, printQuality, appliedBorderless, menu))
        if (const auto assignment = rule.resolve(capability)) options.set(assignment->key, assignment->value);
    return options.options();
}

// The assignments written as key=value, joined with ",".
std::string joinedAssignments(const std::vector<PrintQualityOptionAssignment>& assignments) {
    std::vector<std::string> texts;
    texts.reserve(assignments.size());
    // Order is kept, so {a=1, b=2} is written as "a=1,b=2".
    for (const PrintQualityOptionAssignment& assignment : assignments) texts.push_back(assignment.key + "=" + assignment.value);
    return joinedWithCommas(texts);
}

} // namespace

// Examples: " 360X720DPI " trims and lowercases to "360x720dpi", the suffix is cut to "360x720",
// the single-number parse fails, and the split gives 360 and 720, so the result is 360. "0dpi"
// fails the positive check and then splits into one piece, so none. "300 dpi" keeps a space, so
// none.
std::optional<std::int64_t> parsedResolutionDPI(std::string_view value) {
    std::string text = lowercased(trimmingWhitespaceAndNewlines(value));
    // Tested after lowercasing, so a "DPI" suffix also counts.
    if (!text.ends_with("dpi")) return std::nullopt;
    text.resize(text.size() - 3);
    // Only a positive single number returns here; "-300dpi" falls through to the split, which
    // finds one piece and gives none.
    if (const auto dpi = decimalInteger(text); dpi && *dpi > 0) return dpi;
    std::vector<std::string_view> pieces;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t x = rest.find('x');
        const std::string_view piece = rest.substr(0, x);
        // Empty pieces around an 'x' are dropped before the pieces are counted.
        if (!piece.empty()) pieces.push_back(piece);
        if (x == std::string_view::npos) break;
        rest.remove_prefix(x + 1);
    }
    // Exactly two numbers are required, so "300x300x300dpi" gives none.
    if (pieces.size() != 2) return std::nullopt;
    const auto first = decimalInteger(pieces[0]);
    const auto second = decimalInteger(pieces[1]);
    if (!first || !second || *first < 1 || *second < 1) return std::nullopt;
    return std::min(*first, *second);
}

PrintQualityResolvedTicket translate(const PrintQualityIntent& intent, const UnifiedPrintCapability& capability,
                                     const DriverFamilyMenuProfile& menu, const PrintQualityTicketStrategyProfile& strategies) {
    // The capability facts are written first; later steps add to this map or overwrite its
    // entries.
    std::map<std::string, std::string> evidence{
        {EvidenceKey::capabilitySource, capability.source},
        {EvidenceKey::detectedOptions, joinedWithCommas(capability.detectedOptionNames)},
        {EvidenceKey::matchedDictionaries, joinedWithCommas(capability.matchedDictionaryIDs)},
    };
    const PrintQualityDriverFamily family = Dictionary::driverFamily(capability);
    // Borderless is asked of the driver only for paper that is meant for it.
    const bool wantsBorderless = intent.usesBorderlessMedia && Dictionary::prefersBorderlessMedia(intent.paperType, menu);
    PrintQualityTicketBuilder ticket;

    // Stays false when the page size falls back to media, when no page size is found, or when the
    // chosen value does not look borderless.
    bool appliedBorderless = false;
    if (const auto pageSize = selectedCUPSPageSize(intent.paperSize, wantsBorderless, capability, menu)) {
        ticket.set(CUPSOptionKey::pageSize, pageSize->value);
        evidence[EvidenceKey::pageSize] = pageSize->value;
        evidence[EvidenceKey::pageSizeMapping] = pageSize->reason;
        appliedBorderless = pageSize->borderless;
    } else if (const auto media = Dictionary::fallbackMediaValue(intent.paperSize, menu)) {
        ticket.set(CUPSOptionKey::media, *media);
        evidence[EvidenceKey::mediaFallback] = *media;
    }

    // Fetched here, but its fixed options are applied after the Epson options so that they
    // override any key those options share.
    const PrintQualityTicketStrategy strategy = strategies.strategy(family);

    std::optional<std::string> resolution;
    if (const PrintQualityOptionDefinition* option = capability.option(CUPSOptionKey::resolution))
        resolution = selectedCUPSResolution(intent.printQuality, *option, menu);
    // No resolution option, or no usable value in it, leads to the dictionary's generic quality
    // assignments instead.
    if (resolution) {
        ticket.set(CUPSOptionKey::resolution, *resolution);
        evidence[EvidenceKey::resolution] = *resolution;
    } else {
        for (const PrintQualityOptionAssignment& assignment : Dictionary::genericQualityAssignments(intent.printQuality, menu))
            ticket.set(assignment.key, assignment.value);
    }

    // The media type comes from the dictionary alone; whether the queue declares the value is not
    // checked here.
    if (const auto mediaType = Dictionary::mediaTypeValue(intent.paperType, menu)) {
        ticket.set(CUPSOptionKey::ippMediaType, *mediaType);
        evidence[EvidenceKey::mediaType] = *mediaType;
    }

    // Epson photo rules see appliedBorderless rather than the wish, so they follow the page size
    // that was actually chosen.
    if (family == PrintQualityDriverFamily::epsonEPIJ) {
        const auto epsonOptions = epsonPhotoDriverOptions(intent.paperType, intent.printQuality, appliedBorderless, capability, menu);
        // A key already in the ticket, such as a resolution, keeps its earlier position and takes
        // the Epson value.
        for (const PrintQualityOptionAssignment& assignment : epsonOptions) ticket.set(assignment.key, assignment.value);
        if (!epsonOptions.empty()) evidence[EvidenceKey::epsonPhotoOptions] = joinedAssignments(epsonOptions);
    }

    // Print scaling is decided below from the request alone, never by a strategy.
    for (const PrintQualityOptionAssignment& assignment : strategy.fixedAssignments)
        if (assignment.key != CUPSOptionKey::printScaling) ticket.set(assignment.key, assignment.value);

    // Print scaling is set last and so overrides any earlier value for that key. It receives the
    // raw usesBorderlessMedia flag, not wantsBorderless.
    if (const auto scaling = BridgeImageBundlePrintScalingPolicy::selectedValue(
            BridgeImageBundleContentPlacement::pageCanvas, intent.usesBorderlessMedia, capability.option(CUPSOptionKey::printScaling))) {
        ticket.set(CUPSOptionKey::printScaling, *scaling);
        evidence[EvidenceKey::printScaling] = *scaling;
    }

    // These three keys are written for every ticket, even when a value is empty.
    evidence[EvidenceKey::strategyID] = strategy.strategyID;
    evidence[EvidenceKey::privateFamilies] = joinedWithCommas(capability.privateFamilies);
    evidence[EvidenceKey::controlIDs] = joinedControlIDs(capability.controlsSchema);

    PrintQualityResolvedTicket resolved;
    resolved.options = ticket.options();
    resolved.mappingSource = strategy.mappingSource;
    resolved.strategyID = strategy.strategyID;
    resolved.appliedBorderless = appliedBorderless;
    // Also set when borderless was asked for but the paper type does not prefer it, because
    // wantsBorderless is then false and no borderless page size is ever tried.
    if (intent.usesBorderlessMedia && !appliedBorderless) resolved.fallbackReason = strategies.fallbackReasons.borderlessPageSizeNotFound;
    resolved.evidence = std::move(evidence);
    return resolved;
}

} // namespace zephrin::PrintQualityTicketTranslator

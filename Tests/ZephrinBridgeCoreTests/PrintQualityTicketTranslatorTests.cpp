/*
 * Checks how PrintQualityTicketTranslator turns a PrintQualityIntent into a ticket: an ordered
 * list of option assignments, a strategy ID, a mapping source, a borderless outcome and an
 * evidence map. Capabilities come from PrintQualityCapabilityInterpreter, which reads option maps
 * built with the fixture helpers. Each test builds a capability with capabilityOf, calls
 * translate, and compares either the whole ticket or selected fields. Because the option lists are
 * compared as vectors, the expectations fix both the values and their order. Other tests cover the
 * static parsedResolutionDPI parser, the four-argument translate with a decoded strategy profile,
 * and the rule that fit mode and orientation leave the ticket unchanged.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketTranslator.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
using testing::makeOption;
using testing::OptionMap;
using Options = std::vector<PrintQualityOptionAssignment>;

// Every map is read as CUPS PPD options, including the empty map; for the empty map the evidence
// still reports the capability source as none, as the fallback test below expects.
UnifiedPrintCapability capabilityOf(const OptionMap& options) {
    return PrintQualityCapabilityInterpreter::interpret(options, PrintQualityCapabilitySource::cupsPPDOptions);
}

// Fills the four fields that vary between tests; the last two fields are always set to fill and
// auto, and the fit-mode test later changes them directly on the returned struct.
PrintQualityIntent intent(std::string paperSize, std::string paperType, std::string quality, bool borderless) {
    return {std::move(paperSize), std::move(paperType), std::move(quality), borderless, "fill", "auto"};
}

// A generic queue that declares the given page sizes, the IPP media types and "print-scaling".
OptionMap genericQueue(const std::vector<std::string>& pageSizes) {
    std::vector<std::pair<std::string, std::string>> choices;
    for (const auto& size : pageSizes) choices.emplace_back(size, "");
    OptionMap options;
    // The queue declares print-scaling with a capital F. The generic borderless tickets below
    // expect Fill, the queue's spelling, rather than the lowercase fill carried by the intent.
    testing::add(options, makeOption("PageSize", choices));
    testing::add(options, makeOption("MediaType", {{"stationery", ""}, {"photographic-glossy", ""}}));
    testing::add(options, makeOption("print-scaling", {{"auto", ""}, {"fit", ""}, {"Fill", ""}}));
    return options;
}

// Each case pairs a queue and an intent with the exact ordered ticket. The order is: page size or
// media keyword, quality and resolution, media type, any Epson options, and print-scaling last. In
// these cases print-scaling appears only when borderless was asked for and the queue declares it.
TEST(PrintQualityTicketTranslatorTest, IntentsBecomeOrderedTicketsWithTheirBorderlessOutcome) {
    struct Case {
        const char* name;
        OptionMap options;
        PrintQualityIntent intent;
        Options expected;
        const char* strategyID;
        bool appliedBorderless;
        std::optional<std::string> fallbackReason;
        std::optional<std::string> pageSizeMapping;
    };
    // Every case that asks for borderless but does not get it expects this reason; cases that
    // never ask for borderless expect no reason at all.
    const std::optional<std::string> notFound = "borderless-page-size-not-found";
    // With no options, the size becomes an IPP media keyword. Unknown paper type and quality give
    // normal quality at 360dpi and no media type. On a generic queue, a size whose name carries a
    // borderless marker is picked exactly or by name, but a plain 4x6 anywhere in the list beats a
    // marked size found only by name. Plain paper keeps the standard size even when a borderless
    // size exists. The Gutenprint case replaces the quality pair with a single Resolution option.
    const std::vector<Case> cases{
        {"queue without options",
         {},
         intent("fourBySix", "glossy", "best", true),
         {{"media", "na_index-4x6_4x6in"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"}},
         "fallback-ipp-photo-v1", false, notFound, std::nullopt},
        {"unknown app values",
         {},
         intent("letter", "transparency", "ultra", false),
         {{"print-quality", "normal"}, {"printer-resolution", "360dpi"}},
         "fallback-ipp-photo-v1", false, std::nullopt, std::nullopt},
        {"declared borderless size",
         genericQueue({"4x6", "4x6.Borderless", "A4"}),
         intent("fourBySix", "glossy", "best", true),
         {{"PageSize", "4x6.Borderless"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"},
          {"print-scaling", "Fill"}},
         "generic-cups-photo-v1", true, std::nullopt, "exact-borderless"},
        {"only the standard size",
         genericQueue({"4X6", "A4"}),
         intent("fourBySix", "matte", "proof", true),
         {{"PageSize", "4X6"}, {"print-quality", "normal"}, {"printer-resolution", "180dpi"}, {"media-type", "photographic-matte"},
          {"print-scaling", "Fill"}},
         "generic-cups-photo-v1", false, notFound, "borderless-fallback-standard"},
        {"borderless on plain paper",
         genericQueue({"4x6", "4x6.Borderless"}),
         intent("fourBySix", "plain", "standard", true),
         {{"PageSize", "4x6"}, {"print-quality", "normal"}, {"printer-resolution", "360dpi"}, {"media-type", "stationery"},
          {"print-scaling", "Fill"}},
         "generic-cups-photo-v1", false, notFound, "exact-standard"},
        {"no borderless wish",
         genericQueue({"4x6", "4x6.Borderless"}),
         intent("fourBySix", "glossy", "best", false),
         {{"PageSize", "4x6"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"}},
         "generic-cups-photo-v1", false, std::nullopt, "exact-standard"},
        {"marked size found by name",
         genericQueue({"Letter", "Photo 4x6 FullBleed"}),
         intent("fourBySix", "glossy", "best", true),
         {{"PageSize", "Photo 4x6 FullBleed"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"},
          {"media-type", "photographic-glossy"}, {"print-scaling", "Fill"}},
         "generic-cups-photo-v1", true, std::nullopt, "fuzzy-borderless"},
        {"plain candidate beats a marked size found by name",
         genericQueue({"Photo 4x6 FullBleed", "4x6"}),
         intent("fourBySix", "glossy", "best", true),
         {{"PageSize", "4x6"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"},
          {"print-scaling", "Fill"}},
         "generic-cups-photo-v1", false, notFound, "borderless-fallback-standard"},
        {"escpr sizes carry no marker in their names",
         testing::escprArtisanOptions(),
         intent("fourBySix", "glossy", "best", true),
         {{"media", "na_index-4x6_4x6in"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"}},
         "generic-cups-photo-v1", false, notFound, std::nullopt},
        {"escpr A4",
         testing::escprArtisanOptions(),
         intent("a4", "plain", "standard", false),
         {{"PageSize", "A4"}, {"print-quality", "normal"}, {"printer-resolution", "360dpi"}, {"media-type", "stationery"}},
         "generic-cups-photo-v1", false, std::nullopt, "exact-standard"},
        {"gutenprint photo",
         testing::gutenprintStylusPhotoOptions(),
         intent("fiveBySeven", "glossy", "best", false),
         {{"media", "na_5x7_5x7in"}, {"Resolution", "720dpi"}, {"media-type", "photographic-glossy"}},
         "generic-cups-photo-v1", false, std::nullopt, std::nullopt},
        {"epson photo",
         testing::epsonEPIJOptions(),
         intent("fourBySix", "glossy", "best", true),
         {{"PageSize", "4x6.Borderless"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"}, {"media-type", "photographic-glossy"},
          {"EPIJ_Ink_", "1"}, {"EPIJ_Mode", "0"}, {"EPIJ_OSColMat", "1"}, {"EPIJ_CMat", "0"}, {"EPIJ_CCor", "4"}, {"EPIJ_Bdls", "1"},
          {"EPIJ_exmg", "0"}, {"EPIJ_Medi", "92"}, {"EPIJ_Qual", "306"}, {"print-scaling", "fill"}},
         "epson-epij-photo-v1", true, std::nullopt, "exact-borderless"},
        {"epson plain draft",
         testing::epsonEPIJOptions(),
         intent("a4", "plain", "proof", false),
         {{"PageSize", "A4"}, {"print-quality", "normal"}, {"printer-resolution", "180dpi"}, {"media-type", "stationery"},
          {"EPIJ_Ink_", "1"}, {"EPIJ_Mode", "0"}, {"EPIJ_OSColMat", "1"}, {"EPIJ_CMat", "0"}, {"EPIJ_CCor", "4"}, {"EPIJ_Medi", "0"},
          {"EPIJ_Qual", "303"}},
         "epson-epij-photo-v1", false, std::nullopt, "exact-standard"},
    };
    for (const Case& c : cases) {
        const PrintQualityResolvedTicket ticket = PrintQualityTicketTranslator::translate(c.intent, capabilityOf(c.options));
        EXPECT_EQ(ticket.options, c.expected) << c.name;
        EXPECT_EQ(ticket.strategyID, c.strategyID) << c.name;
        // In this table the mapping source is fallback exactly when the option map is empty; every
        // other queue, Epson included, reports generic-cups.
        EXPECT_EQ(ticket.mappingSource, c.options.empty() ? "fallback" : "generic-cups") << c.name;
        EXPECT_EQ(ticket.appliedBorderless, c.appliedBorderless) << c.name;
        EXPECT_EQ(ticket.fallbackReason, c.fallbackReason) << c.name;
        // A missing page_size_mapping entry compares as nullopt, so each case whose ticket uses a
        // media keyword instead of PageSize expects no mapping.
        const auto mapping = ticket.evidence.find("page_size_mapping");
        EXPECT_EQ(mapping == ticket.evidence.end() ? std::nullopt : std::optional(mapping->second), c.pageSizeMapping) << c.name;
    }
}

// The evidence map is compared whole, so any extra or missing key fails. detected_options lists
// names in byte order, which puts EPIJ_Qual before EPIJ_exmg and includes EPIJ_ATon, although that
// option never reaches the ticket. epson_photo_options instead keeps the order the options have in
// the ticket.
TEST(PrintQualityTicketTranslatorTest, EvidenceRecordsEveryChoice) {
    const UnifiedPrintCapability epson = capabilityOf(testing::epsonEPIJOptions());
    const auto ticket = PrintQualityTicketTranslator::translate(intent("fourBySix", "glossy", "best", true), epson);
    const std::map<std::string, std::string> expected{
        {"pqs_capability_source", "cups-ppd-options"},
        {"detected_options", "EPIJ_ATon,EPIJ_Bdls,EPIJ_CCor,EPIJ_CMat,EPIJ_Ink_,EPIJ_Medi,EPIJ_Mode,EPIJ_OSColMat,EPIJ_Qual,EPIJ_exmg,"
                             "PageSize,print-scaling"},
        {"matched_dictionaries", "epson-epij"},
        {"page_size", "4x6.Borderless"},
        {"page_size_mapping", "exact-borderless"},
        {"media_type", "photographic-glossy"},
        {"epson_photo_options", "EPIJ_Ink_=1,EPIJ_Mode=0,EPIJ_OSColMat=1,EPIJ_CMat=0,EPIJ_CCor=4,EPIJ_Bdls=1,EPIJ_exmg=0,EPIJ_Medi=92,EPIJ_Qual=306"},
        {"print_scaling", "fill"},
        {"pqs_strategy_id", "epson-epij-photo-v1"},
        {"pqs_private_families", "epson-epij"},
        {"pqs_control_ids", "paperSize,paperType,printQuality,fitMode,paperOrientation,borderless,colorStyle,enhancement"},
    };
    EXPECT_EQ(ticket.evidence, expected);

    // An empty queue records a media_fallback keyword for fiveInch instead of page_size and
    // page_size_mapping, and its control IDs shrink to fitMode and paperOrientation.
    const auto fallback = PrintQualityTicketTranslator::translate(intent("fiveInch", "matte", "standard", false), capabilityOf({}));
    const std::map<std::string, std::string> fallbackEvidence{
        {"pqs_capability_source", "none"},   {"detected_options", ""},         {"matched_dictionaries", ""},
        {"media_fallback", "oe_photo-l_3.5x5in"}, {"media_type", "photographic-matte"}, {"pqs_strategy_id", "fallback-ipp-photo-v1"},
        {"pqs_private_families", ""},       {"pqs_control_ids", "fitMode,paperOrientation"}};
    EXPECT_EQ(fallback.evidence, fallbackEvidence);
}

// Removing EPIJ_Qual alone drops the queue to the generic strategy. The Epson options and their
// evidence vanish with it, so the Epson strategy needs EPIJ_Medi and EPIJ_Qual both declared.
TEST(PrintQualityTicketTranslatorTest, EpsonOptionsNeedBothEpsonOptionNames) {
    OptionMap options = testing::epsonEPIJOptions();
    options.erase("EPIJ_Qual");
    const auto ticket = PrintQualityTicketTranslator::translate(intent("fourBySix", "glossy", "best", true), capabilityOf(options));
    EXPECT_EQ(ticket.strategyID, "generic-cups-photo-v1");
    EXPECT_FALSE(ticket.optionMap().contains("EPIJ_Medi"));
    EXPECT_FALSE(ticket.evidence.contains("epson_photo_options"));

    // An Epson queue that declares none of the rule values gets no Epson options and no evidence of them.
    OptionMap bare;
    // Each option declares a single value, and neither value is used by the ticket. The Epson
    // strategy is still chosen, but the ticket matches a no-options ticket, with an IPP media
    // keyword for A4.
    testing::add(bare, makeOption("EPIJ_Medi", {{"7", ""}}));
    testing::add(bare, makeOption("EPIJ_Qual", {{"1", ""}}));
    const auto bareTicket = PrintQualityTicketTranslator::translate(intent("a4", "glossy", "best", false), capabilityOf(bare));
    EXPECT_EQ(bareTicket.strategyID, "epson-epij-photo-v1");
    EXPECT_FALSE(bareTicket.evidence.contains("epson_photo_options"));
    EXPECT_EQ(bareTicket.options,
              (Options{{"media", "iso_a4_210x297mm"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"},
                       {"media-type", "photographic-glossy"}}));
}

// When a declared Resolution choice is picked, it replaces the generic print-quality and
// printer-resolution pair with one Resolution option and is recorded under the resolution evidence
// key.
TEST(PrintQualityTicketTranslatorTest, DeclaredResolutionsArePickedByQuality) {
    struct Case {
        std::vector<std::string> values;
        std::optional<std::string> defaultValue;
        std::string quality;
        std::optional<std::string> expected;  // none: the generic quality options instead
    };
    // With four dpi choices, proof takes the lowest, best the highest and standard 600dpi. Choices
    // without dpi are used only through a default that matches one of them ignoring case, so photo
    // finds Photo. A missing default or an undeclared one falls back to the generic options. In
    // the last case the default 361x360dpi is not what standard picks.
    const std::vector<Case> cases{
        {{"300dpi", "600dpi", "1200dpi", "600x600dpi"}, std::nullopt, "proof", "300dpi"},
        {{"300dpi", "600dpi", "1200dpi", "600x600dpi"}, std::nullopt, "best", "1200dpi"},
        {{"300dpi", "600dpi", "1200dpi", "600x600dpi"}, std::nullopt, "standard", "600dpi"},
        {{"600x600dpi", "300dpi", "600dpi", "1200dpi"}, std::nullopt, "standard", "600x600dpi"},  // earliest of equal resolutions
        {{"360x360dpi", "720x720dpi"}, std::nullopt, "standard", "360x360dpi"},
        {{"360x360dpi", "720x720dpi"}, std::nullopt, "Best", "360x360dpi"},  // quality words match exactly
        {{"Draft", "Photo"}, "Photo", "best", "Photo"},
        {{"Draft", "Photo"}, "photo", "best", "Photo"},
        {{"Draft", "Photo"}, std::nullopt, "best", std::nullopt},
        {{"Draft", "Photo"}, "Fine", "best", std::nullopt},
        {{"361x360dpi", "360x90dpi", "360x180dpi", "360dpi", "720x360dpi", "720dpi", "1440x720dpi"}, "361x360dpi", "standard", "360x180dpi"},
    };
    for (const Case& c : cases) {
        OptionMap options;
        std::vector<std::pair<std::string, std::string>> choices;
        for (const auto& value : c.values) choices.emplace_back(value, "");
        testing::add(options, makeOption("Resolution", choices, c.defaultValue));
        const auto ticket = PrintQualityTicketTranslator::translate(intent("letter", "transparency", c.quality, false), capabilityOf(options));
        if (c.expected) {
            EXPECT_EQ(ticket.options, (Options{{"Resolution", *c.expected}})) << c.values.front() << " " << c.quality;
            EXPECT_EQ(ticket.evidence.at("resolution"), *c.expected);
        } else {
            // The fallback keeps the two generic options, print-quality first; transparency adds
            // no media type, as in the unknown-values case above.
            EXPECT_EQ(ticket.options.size(), 2u) << c.values.front() << " " << c.quality;
            EXPECT_EQ(ticket.options.front().key, "print-quality");
            EXPECT_FALSE(ticket.evidence.contains("resolution"));
        }
    }
}

// The parser trims blanks, ignores case in the dpi suffix, accepts a leading plus, and takes the
// first of two numbers, tolerating extra x separators around them. It rejects a space before dpi,
// a missing suffix, zero in either place, a minus sign, three numbers, overflow and exponent
// notation.
TEST(PrintQualityTicketTranslatorTest, ParsedResolutionReadsOnlyWholeDPIValues) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"300dpi", 300},  {" 300DPI ", 300}, {"360x720dpi", 360}, {"720X360dpi", 360}, {"+300dpi", 300},
        {"x300x600xdpi", 300}, {"300 dpi", std::nullopt}, {"300", std::nullopt}, {"0dpi", std::nullopt},
        {"dpi", std::nullopt}, {"300x0dpi", std::nullopt}, {"-300dpi", std::nullopt}, {"300x600x900dpi", std::nullopt},
        {"99999999999999999999dpi", std::nullopt}, {"3e2dpi", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(PrintQualityTicketTranslator::parsedResolutionDPI(value), expected) << value;
}

// Fixed assignments overwrite an option with the same key where it stands, so PageSize 4x6 becomes
// Letter at the front, and they append new keys, so ColorModel goes last. The print-scaling
// assignment is ignored: it is absent when borderless is off and stays Fill when borderless is
// asked for. The profile's fallback reason text replaces the default one.
TEST(PrintQualityTicketTranslatorTest, StrategyFixedOptionsReplaceInPlaceButNeverSetPrintScaling) {
    const auto strategies = PrintQualityTicketStrategyProfile::decode(R"({
        "schemaVersion": 1, "fallbackReasons": {"borderlessPageSizeNotFound": "no-borderless"},
        "strategies": {"generic-cups": {"strategyID": "generic-fixed-v9", "mappingSource": "profile", "fixedAssignments": [
            {"key": "print-scaling", "value": "fit"}, {"key": "PageSize", "value": "Letter"}, {"key": "ColorModel", "value": "RGB"}]}}})");
    const UnifiedPrintCapability capability = capabilityOf(genericQueue({"4x6", "4x6.Borderless"}));
    // The four-argument overload needs a menu profile; the fallback one is passed here so that
    // only the strategy profile differs.
    const auto& menu = DriverFamilyMenuProfile::fallback();

    const auto plain = PrintQualityTicketTranslator::translate(intent("fourBySix", "glossy", "best", false), capability, menu, strategies);
    EXPECT_EQ(plain.options, (Options{{"PageSize", "Letter"}, {"print-quality", "high"}, {"printer-resolution", "720dpi"},
                                      {"media-type", "photographic-glossy"}, {"ColorModel", "RGB"}}));
    EXPECT_EQ(plain.strategyID, "generic-fixed-v9");
    EXPECT_EQ(plain.mappingSource, "profile");

    const auto unmet = PrintQualityTicketTranslator::translate(intent("fourBySix", "glossy", "best", true),
                                                               capabilityOf(genericQueue({"A4"})), menu, strategies);
    EXPECT_EQ(unmet.fallbackReason, "no-borderless");
    EXPECT_EQ(unmet.optionMap().at("print-scaling"), "Fill");
}

// Changing fitMode to fit and orientation to landscape must leave the whole ticket equal, even on
// the Epson queue, whose ticket sets print-scaling to fill.
TEST(PrintQualityTicketTranslatorTest, FitModeAndOrientationNeverChangeTheTicket) {
    const UnifiedPrintCapability capability = capabilityOf(testing::epsonEPIJOptions());
    PrintQualityIntent request = intent("fourBySix", "glossy", "best", true);
    const auto reference = PrintQualityTicketTranslator::translate(request, capability);
    request.fitMode = "fit";
    request.paperOrientation = "landscape";
    EXPECT_EQ(PrintQualityTicketTranslator::translate(request, capability), reference);
}

} // namespace
} // namespace zephrin

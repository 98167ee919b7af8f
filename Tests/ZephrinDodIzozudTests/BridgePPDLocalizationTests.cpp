/*
 * Tests the PPD localization parser and the service built on it at three levels. The first is
 * single lines: locale names, translation lines and borderless scaling factors. The second is
 * whole texts and files, where locale candidates are merged and page-size factors collected. The
 * third is a queue's PPD fetched from a private CUPS scheduler. Preferred languages come from an
 * environment setting or the locale variables, which ScopedEnvironment sets for each case and then
 * restores. The file and queue tests show that unreadable, non-UTF-8, missing or badly named
 * sources give the empty results.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalizationParser.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {
namespace {

namespace Parser = BridgePPDLocalizationParser;
using Languages = std::vector<std::string>;

// The test source folder comes from a compile definition, so fixtures are found wherever the tests
// run.
const std::filesystem::path fixtures = std::filesystem::path(ZEPHRIN_TEST_SOURCE_DIR) / "Fixtures";
const std::filesystem::path escprPPD = fixtures / "epson-artisan-1430-escpr.ppd";

TEST(BridgePPDLocalizationParserTest, LocaleCandidatesGoFromRegionToLanguageWithoutDuplicates) {
    struct Case { Languages languages; Languages candidates; };
    // A region gives its own candidate and then the bare language. Hant maps to zh_TW even with
    // HK, and Hans maps to zh_CN. Case, surrounding whitespace and a posix variant are normalised
    // away. Empty parts, as in "de--DE", are skipped. A candidate already present is never
    // repeated, so FR, fr-FR, fr gives only fr and fr_FR.
    const std::vector<Case> cases{
        {{"zh-Hans-CN", "en-US"}, {"zh_CN", "zh", "en_US", "en"}},
        {{"zh-Hant-HK"}, {"zh_TW", "zh"}},
        {{"ZH_HANS"}, {"zh_CN", "zh"}},
        {{"zh-HK", "zh-Hans"}, {"zh_HK", "zh", "zh_CN"}},
        {{" en_us_posix \n"}, {"en_US", "en"}},
        {{"FR", "fr-FR", "fr"}, {"fr", "fr_FR"}},
        {{"-", "_", "", "  ", "__-"}, {}},
        {{"de--DE"}, {"de_DE", "de"}},
    };
    // Streaming the first language into the failure message names the case that broke.
    for (const Case& c : cases) EXPECT_EQ(Parser::localeCandidates(c.languages), c.candidates) << c.languages.front();
}

TEST(BridgePPDLocalizationParserTest, ReadsTranslationLines) {
    struct Case { const char* line; std::optional<PPDLocalizedEntry> entry; };
    // Leading whitespace, a trailing carriage return and a tab separator are all accepted.
    // Two-digit hex groups in angle brackets are decoded, in either letter case and mixed with
    // plain text. A longer group, a non-hex group, or one whose bytes are not valid UTF-8 stays as
    // written.
    const std::vector<Case> cases{
        {"*fr.Translation ColorModel/Mode couleur: \"\"", PPDLocalizedEntry{"fr", "Translation", "ColorModel", "Mode couleur"}},
        {"  *fr.ColorModel Gray/Niveaux de gris: \"<</cupsColorSpace 3>>setpagedevice\"\r",
         PPDLocalizedEntry{"fr", "ColorModel", "Gray", "Niveaux de gris"}},
        {"*zh_CN.PageSize\tLetter/信纸 8 1/2 x 11 英寸:\"\"", PPDLocalizedEntry{"zh_CN", "PageSize", "Letter", "信纸 8 1/2 x 11 英寸"}},
        {"*ja.MediaType Photo/<E6><97><A5>: \"\"", PPDLocalizedEntry{"ja", "MediaType", "Photo", "日"}},
        {"*ja.MediaType Photo/A<20>B<e6><97><a5>: \"\"", PPDLocalizedEntry{"ja", "MediaType", "Photo", "A B日"}},
        {"*ja.MediaType Photo/<E697A5>: \"\"", PPDLocalizedEntry{"ja", "MediaType", "Photo", "<E697A5>"}},
        {"*ja.MediaType Photo/x<FF>y: \"\"", PPDLocalizedEntry{"ja", "MediaType", "Photo", "x<FF>y"}},
        {"*ja.MediaType Photo/<4G>: \"\"", PPDLocalizedEntry{"ja", "MediaType", "Photo", "<4G>"}},
        {"*zh_tw.Translation Ink/墨水: \"\"", PPDLocalizedEntry{"zh_tw", "Translation", "Ink", "墨水"}},
        {"*%fr.Translation ColorModel/Mode couleur: \"\"", std::nullopt},
        {"*fr.Translation ColorModel: \"Mode/couleur\"", std::nullopt},
        {"*fr.Translation ColorModel/   : \"\"", std::nullopt},
        {"*fr.Translation  /Mode: \"\"", std::nullopt},
        {"*zh_Hant.Translation Ink/墨水: \"\"", std::nullopt},
        {"*fra.Translation Ink/Encre: \"\"", std::nullopt},
        {"*PageSize A4/A4: \"\"", std::nullopt},
        {"*fr.Translation", std::nullopt},
        {"fr.Translation Ink/Encre: \"\"", std::nullopt},
        {"*fr.Translation Ink/Encre \"\"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Parser::localizedEntry(c.line), c.entry) << c.line;
}

TEST(BridgePPDLocalizationParserTest, ReadsBorderlessScalingFactorsOfPageSizeLines) {
    using Result = std::optional<std::pair<std::string, double>>;
    struct Case { const char* line; Result result; };
    // The key is the choice name before any slash. PageRegion counts as well as PageSize, a locale
    // prefix is allowed, and either a space or '=' may follow the keyword. The first number after
    // the keyword is taken even past other words, so "abc 2" gives 2 and "+.5" gives 0.5.
    const std::vector<Case> cases{
        {"*PageSize A4.Borderless/A4 (Borderless): \"<</PageSize[595 842]/cupsBorderlessScalingFactor 1.03>>setpagedevice\"",
         std::pair{std::string("A4.Borderless"), 1.03}},
        {"*PageRegion 4x6: \"<</cupsBorderlessScalingFactor=1.04>>\"", std::pair{std::string("4x6"), 1.04}},
        {"*fr.PageSize A4/A4: \"cupsBorderlessScalingFactor +.5\"", std::pair{std::string("A4"), 0.5}},
        {"*PageSize A4: \"cupsBorderlessScalingFactor abc 2\"", std::pair{std::string("A4"), 2.0}},
        {"*PageSize A4: \"cupsborderlessscalingfactor 1.03\"", std::nullopt},
        {"*PageSize A4: \"cupsBorderlessScalingFactor 1.0.3\"", std::nullopt},
        {"*PageSize A4: \"cupsBorderlessScalingFactor >>\"", std::nullopt},
        {"*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"", std::nullopt},
        {"*%PageSize A4: \"cupsBorderlessScalingFactor 1.03\"", std::nullopt},
        {"*ImageableArea A4: \"cupsBorderlessScalingFactor 1.03\"", std::nullopt},
        {"*PageSizeX A4: \"cupsBorderlessScalingFactor 1.03\"", std::nullopt},
        {"*PageSize /A4: \"cupsBorderlessScalingFactor 1.03\"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Parser::pageSizeBorderlessScalingFactor(c.line), c.result) << c.line;
}

TEST(BridgePPDLocalizationTest, TheFirstLocaleCandidateWinsAndLaterOnesOnlyFillGaps) {
    // The lines end in \r\n, \r, \v, \f, U+2028, U+0085 and U+2029, so each of these must count as
    // a line break.
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\n"
        "*en.Translation ColorModel/Color Mode: \"\"\r\n"
        "*zh.Translation ColorModel/颜色: \"\"\r"
        "*zh_CN.Translation ColorModel/色彩模式: \"\"\v"
        "*zh_CN.Translation ColorModel/second line loses: \"\"\f"
        "*zh_cn.ColorModel Gray/灰度: \"\"\u2028"
        "*zh.ColorModel RGB/彩色: \"\"\u0085"
        "*en.ColorModel RGB/Colour: \"\"\u2029"
        "*en.Translation Duplex/Two-Sided: \"\"\n\n\n"
        "*de.Translation Ink/Tinte: \"\"\n";
    // The candidates are zh_CN, zh, en_US, en. ColorModel takes zh_CN over zh and en, and the
    // first zh_CN line beats the second. Gray comes from zh_cn, which matches zh_CN and keeps the
    // spelling found in the file. RGB takes zh over en. Duplex exists only in en, and de is no
    // candidate at all.
    const auto labels = BridgePPDLocalization::labelsForText(ppd, {"zh-Hans-CN", "en-US"});
    const std::map<std::string, PPDLocalizedText> options{{"ColorModel", {"色彩模式", "zh_CN"}}, {"Duplex", {"Two-Sided", "en"}}};
    EXPECT_EQ(labels.optionLabels, options);
    const std::map<std::string, std::map<std::string, PPDLocalizedText>> values{
        {"ColorModel", {{"Gray", {"灰度", "zh_cn"}}, {"RGB", {"彩色", "zh"}}}}};
    EXPECT_EQ(labels.valueLabels, values);

    // No languages, only separators, or a language with no lines in the file all give the empty
    // labels.
    EXPECT_EQ(BridgePPDLocalization::labelsForText(ppd, {}), PPDLocalizedLabels::empty());
    EXPECT_EQ(BridgePPDLocalization::labelsForText(ppd, {"-", " "}), PPDLocalizedLabels::empty());
    EXPECT_EQ(BridgePPDLocalization::labelsForText(ppd, {"ja"}), PPDLocalizedLabels::empty());
}

TEST(BridgePPDLocalizationTest, ALaterPageSizeLineReplacesTheFactorOfAnEarlierOne) {
    const std::string ppd =
        "*PageSize A4.Borderless/A4 (Borderless): \"<</cupsBorderlessScalingFactor 1.03>>setpagedevice\"\n"
        "*PageSize Letter.Borderless/Letter: \"<</cupsBorderlessScalingFactor 1.02>>setpagedevice\"\n"
        "*PageRegion A4.Borderless/A4 (Borderless): \"<</cupsBorderlessScalingFactor 1.05>>setpagedevice\"\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n";
    const auto metadata = BridgePPDLocalization::pageSizeMetadataForText(ppd);
    // PageRegion's 1.05 replaces PageSize's earlier 1.03 for A4.Borderless, and the plain A4 line
    // without a factor neither adds nor removes anything.
    EXPECT_EQ(metadata.borderlessScalingFactors, (std::map<std::string, double>{{"A4.Borderless", 1.05}, {"Letter.Borderless", 1.02}}));
    EXPECT_EQ(metadata.borderlessScalingFactor("A4.Borderless"), 1.05);
    // Lookups by name are exact and case-sensitive.
    EXPECT_EQ(metadata.borderlessScalingFactor("a4.borderless"), std::nullopt);
    EXPECT_EQ(metadata.borderlessScalingFactor("A4"), std::nullopt);
}

TEST(BridgePPDLocalizationTest, FilesThatCannotBeReadOrAreNotUTF8GiveEmptyResults) {
    const testing::TemporaryDirectory folder;
    // The same lines in Latin-1: "é" is one byte that is not UTF-8.
    const auto latin1 = folder.write("latin1.ppd",
                                     "*fr.Translation ColorModel/Mod\xE9 couleur: \"\"\n"
                                     "*PageSize A4.Borderless/A4: \"cupsBorderlessScalingFactor 1.03\"\n");
    // The Latin-1 file, a missing file and a directory all give empty results. This holds even for
    // the scaling-factor line, which is plain ASCII, so a file with one bad byte is rejected
    // whole.
    for (const auto& path : {latin1, folder.path() / "missing.ppd", folder.path()}) {
        EXPECT_EQ(BridgePPDLocalization::labelsForFile(path, {"fr"}), PPDLocalizedLabels::empty()) << path;
        EXPECT_EQ(BridgePPDLocalization::pageSizeMetadataForFile(path), PPDPageSizeMetadata::empty()) << path;
    }
    // The same lines written as UTF-8 are read in full.
    const auto utf8 = folder.write("utf8.ppd",
                                   "*fr.Translation ColorModel/Modé couleur: \"\"\n"
                                   "*PageSize A4.Borderless/A4: \"cupsBorderlessScalingFactor 1.03\"\n");
    EXPECT_EQ(BridgePPDLocalization::labelsForFile(utf8, {"fr"}).optionLabels.at("ColorModel").label, "Modé couleur");
    EXPECT_EQ(BridgePPDLocalization::pageSizeMetadataForFile(utf8).borderlessScalingFactor("A4.Borderless"), 1.03);
}

TEST(BridgePPDLocalizationTest, ReadsTheLabelsOfARealDriverPPD) {
    // zh-Hans-CN and zh-Hant-TW pick the simplified and traditional labels from the same file.
    const auto chinese = BridgePPDLocalization::labelsForFile(escprPPD, {"zh-Hans-CN"});
    EXPECT_EQ(chinese.optionLabels.at("PageSize"), (PPDLocalizedText{"打印纸尺寸", "zh_CN"}));
    EXPECT_EQ(chinese.valueLabels.at("PageSize").at("T4X6FULL"), (PPDLocalizedText{"10 x 15 厘米 (4 x 6 英寸) (无边距)", "zh_CN"}));
    EXPECT_EQ(chinese.valueLabels.at("PageSize").at("Letter"), (PPDLocalizedText{"信纸 8 1/2 x 11 英寸", "zh_CN"}));
    const auto traditional = BridgePPDLocalization::labelsForFile(escprPPD, {"zh-Hant-TW"});
    EXPECT_EQ(traditional.valueLabels.at("PageSize").at("T4X6FULL"), (PPDLocalizedText{"10 x 15 cm (4 x 6 in) (無邊)", "zh_TW"}));
    const auto french = BridgePPDLocalization::labelsForFile(escprPPD, {"fr-CA"});
    EXPECT_EQ(french.optionLabels.at("PageSize"), (PPDLocalizedText{"Taille papier", "fr"}));
    // fr-CA falls back to fr, which has no ColorModel label, so none appears.
    EXPECT_EQ(french.optionLabels.count("ColorModel"), 0u);
    // This driver file has no scaling factors, so its metadata is empty.
    EXPECT_EQ(BridgePPDLocalization::pageSizeMetadataForFile(escprPPD), PPDPageSizeMetadata::empty());
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    // Records each variable's current value, or that it is absent, before overwriting it. A
    // nullopt value means the variable is unset.
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name.c_str());
            previous_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
            set(name, value);
        }
    }
    // Restores every recorded variable, unsetting the ones that were absent before.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : previous_) set(name, value);
    }
    // Not copyable, so the restore runs exactly once, in the one destructor.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        // The last argument 1 makes setenv overwrite an existing value.
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> previous_;
};

TEST(BridgePPDLocalizationTest, PreferredLanguagesComeFromTheSettingThenTheLocale) {
    using Env = std::map<std::string, std::optional<std::string>>;
    struct Case { Env env; Languages languages; };
    const auto none = std::nullopt;
    // The setting is split on commas, with each part trimmed and empty parts dropped. A setting of
    // only commas gives an empty list without falling back to LANG. A setting of only whitespace
    // does fall back to the locale variables, and their encoding suffix is cut, so de_DE.UTF-8
    // gives de_DE.
    const std::vector<Case> cases{
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", " fr , de "}, {"LANG", "en_US.UTF-8"}}, {"fr", "de"}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", ",,"}, {"LANG", "en_US.UTF-8"}}, {}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", "zh-Hans,,en\n"}}, {"zh-Hans", "en"}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", " \t"}, {"LANGUAGE", none}, {"LC_ALL", none}, {"LC_MESSAGES", none}, {"LANG", "de_DE.UTF-8"}},
         {"de_DE"}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", none}, {"LANGUAGE", "zh_CN:en"}, {"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR.UTF-8@euro"},
          {"LANG", "de_DE"}},
         {"zh_CN", "en", "fr_FR"}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", none}, {"LANGUAGE", none}, {"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE"}}, {}},
        {{{"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", none}, {"LANGUAGE", none}, {"LC_ALL", none}, {"LC_MESSAGES", none}, {"LANG", none}}, {}},
    };
    for (const Case& c : cases) {
        // The environment is restored at the end of each iteration, so the cases do not leak into
        // each other or into later tests.
        const ScopedEnvironment environment(c.env);
        EXPECT_EQ(BridgePPDLocalization::configuredPreferredLanguages(), c.languages);
    }
}

class BridgePPDLocalizationQueueTest : public ::testing::Test {
protected:
    // Both queues are added once for the whole suite on the shared scheduler.
    static void SetUpTestSuite() {
        const auto& cupsd = testing::PrivateCupsd::shared();
        // libcups keeps the server name per thread once read; forget one read before CUPS_SERVER was set.
        cupsSetServer(nullptr);
        cupsd.addQueue(photoQueue, {"-P", (fixtures / "borderless-photo.ppd").string()});
        cupsd.addQueue(latin1Queue, {"-P", (fixtures / "borderless-photo.ppd").string()});
        // The appended line carries a Latin-1 byte, which makes this queue's whole PPD invalid
        // UTF-8 while its first queue twin stays readable.
        cupsd.replaceQueuePPD(latin1Queue, testing::readFile(fixtures / "borderless-photo.ppd") + "*fr.MediaType Glossy/Papier brillant \xE9: \"\"\n");
    }

    static constexpr const char* photoQueue = "Zephrin_PPD_Labels";
    static constexpr const char* latin1Queue = "Zephrin_PPD_Latin1";
};

TEST_F(BridgePPDLocalizationQueueTest, ReadsTheQueuesPPDFromTheSchedulerAndLeavesNoCopy) {
    const testing::TemporaryDirectory tmp;
    // TMPDIR points at an empty folder, so the final check shows that any copy fetched from the
    // scheduler was removed.
    const ScopedEnvironment environment({{"TMPDIR", tmp.path().string()}, {"ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES", "zh-Hant-TW, zh-Hans"}});

    const auto labels = BridgePPDLocalization::labelsForQueue(photoQueue, {"zh-Hans-CN"});
    EXPECT_EQ(labels.optionLabels, (std::map<std::string, PPDLocalizedText>{{"PageSize", {"纸张尺寸", "zh_CN"}}}));
    EXPECT_EQ(labels.valueLabels.at("PageSize").at("4x6.Borderless"), (PPDLocalizedText{"4 x 6 无边距", "zh_CN"}));
    // With no languages passed, the setting gives zh_TW, zh, zh_CN. MediaType comes from zh_TW,
    // and PageSize falls back to zh_CN.
    const auto configured = BridgePPDLocalization::labelsForQueue(photoQueue);
    EXPECT_EQ(configured.optionLabels.at("MediaType"), (PPDLocalizedText{"紙張類型", "zh_TW"}));
    EXPECT_EQ(configured.optionLabels.at("PageSize"), (PPDLocalizedText{"纸张尺寸", "zh_CN"}));
    EXPECT_EQ(BridgePPDLocalization::pageSizeMetadataForQueue(photoQueue).borderlessScalingFactors,
              (std::map<std::string, double>{{"4x6.Borderless", 1.04}, {"A4.Borderless", 1.05}}));
    EXPECT_EQ(BridgePPDLocalization::labelsForQueue(testing::PrivateCupsd::escprQueue, {"zh-Hans"}).optionLabels.at("PageSize").label,
              "打印纸尺寸");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(BridgePPDLocalizationQueueTest, BadNamesUnknownQueuesAndLegacyEncodingsGiveEmptyResults) {
    // The names cover empty, containing a space, path-like, containing a slash, unknown, and a PPD
    // that is not UTF-8. All must give the empty results instead of throwing.
    for (const std::string queue : {"", "Zephrin PPD_Labels", "../Zephrin_PPD_Labels", "Zephrin/PPD", "Zephrin_Missing", latin1Queue}) {
        EXPECT_EQ(BridgePPDLocalization::labelsForQueue(queue, {"zh-Hans", "fr"}), PPDLocalizedLabels::empty()) << queue;
        EXPECT_EQ(BridgePPDLocalization::pageSizeMetadataForQueue(queue), PPDPageSizeMetadata::empty()) << queue;
    }
}

} // namespace
} // namespace zephrin

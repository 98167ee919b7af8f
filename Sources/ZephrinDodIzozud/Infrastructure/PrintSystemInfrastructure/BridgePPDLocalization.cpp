/*
 * Gets a PPD's text from a file or, by queue name, from the scheduler, and accepts it only when it
 * was read to the end and is valid UTF-8. It splits the text into non-empty lines and passes each
 * one to BridgePPDLocalizationParser, which finds label entries or borderless scaling factors. The
 * label path first turns the languages into locale candidates, then fills the maps one candidate
 * at a time, so the order of the languages decides which translation wins. No state is kept
 * between calls.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinCUPSKit/ZRCUPSConnection.hpp"
#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRPPDFile.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalizationParser.hpp"

namespace zephrin::BridgePPDLocalization {
namespace {

// Entries with this keyword label options; entries with any other keyword label the choices of the
// option that keyword names.
constexpr std::string_view translationKeyword = "Translation";
constexpr char preferredLanguagesVariable[] = "ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES";

// The whole file when it can be read and is valid UTF-8; none otherwise.
std::optional<std::string> readUTF8File(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by a child process started while the
    // file is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[1 << 14];
    bool complete = false;
    while (true) {
        const ssize_t count = ::read(fd, chunk, sizeof(chunk));
        // A read interrupted by a signal is retried instead of being treated as a failure.
        if (count < 0 && errno == EINTR) continue;
        // Zero means end of file, so the text is complete; a negative count from any other error
        // leaves it incomplete, and the text is thrown away.
        if (count <= 0) {
            complete = count == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (!complete) return std::nullopt;
    // Checks the whole text by decoding scalar after scalar; one bad sequence rejects the file. An
    // empty file passes and gives "".
    for (std::size_t offset = 0; offset < text.size();)
        if (!decodeNextScalar(text, offset)) return std::nullopt;
    return text;
}

// "^[A-Za-z0-9_.-]+$"
bool isQueueName(std::string_view name) {
    // Checked before any connection is opened, so an empty name or one with a space or "/" never
    // reaches the scheduler.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    });
}

// The text of the queue's PPD, fetched into a temporary copy that goes away before this returns; none
// for a bad queue name, no PPD, no scheduler, or a PPD that is not UTF-8.
std::optional<std::string> queuePPDText(const std::string& queueName) {
    if (!isQueueName(queueName)) return std::nullopt;
    try {
        ZRCUPSConnection connection = ZRCUPSConnection::open();
        // The connection is closed as soon as the fetch returns, so it is not held open while the
        // copy is read.
        const std::optional<ZRTemporaryPPDFile> ppd = ZRTemporaryPPDFile::fetch(connection.get(), queueName);
        connection.close();
        if (!ppd) return std::nullopt;
        return readUTF8File(ppd->path());
    } catch (const ZRCUPSError&) {
        return std::nullopt;
    }
}

// Covers NEL, LS and PS as well as the ASCII breaks, so "\r\n" leaves an empty line between the
// two breaks, and that line is dropped.
bool isLineBreak(char32_t scalar) {
    return scalar == U'\n' || scalar == U'\r' || scalar == U'\v' || scalar == U'\f' || scalar == U'\u0085' || scalar == U'\u2028' ||
           scalar == U'\u2029';
}

// The non-empty lines of the text, split at every kind of line break.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t scalarStart = offset;
        const auto scalar = decodeNextScalar(text, offset);
        if (!scalar || !isLineBreak(*scalar)) continue;
        // A line is taken only when it has bytes before the break, so runs of breaks give no
        // entries; "a\r\n\r\nb" gives "a" and "b". Bytes that do not decode stay inside the line.
        if (scalarStart > lineStart) lines.push_back(text.substr(lineStart, scalarStart - lineStart));
        lineStart = offset;
    }
    // Takes the last line when the text does not end with a break.
    if (text.size() > lineStart) lines.push_back(text.substr(lineStart));
    return lines;
}

// A locale such as "zh_CN.UTF-8@pinyin" without its encoding and modifier; empty for C and POSIX.
std::string languageOfLocale(std::string_view locale) {
    // "de@euro" gives "de" and "en_GB.ISO-8859-1" gives "en_GB"; text without "." or "@" is kept
    // whole.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

// Empty languages are dropped, and a repeated language keeps its first position.
void appendUnique(std::vector<std::string>& languages, std::string language) {
    if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end())
        languages.push_back(std::move(language));
}

} // namespace

PPDLocalizedLabels labelsForText(std::string_view ppdText, const std::vector<std::string>& languages) {
    const std::vector<std::string> candidates = BridgePPDLocalizationParser::localeCandidates(languages);
    // With no candidates the text is not scanned at all.
    if (candidates.empty()) return PPDLocalizedLabels::empty();
    std::vector<PPDLocalizedEntry> entries;
    // Lines are parsed once; the candidate loop below then goes over the parsed entries again for
    // each candidate.
    for (const std::string_view line : nonEmptyLines(ppdText))
        if (auto entry = BridgePPDLocalizationParser::localizedEntry(line)) entries.push_back(std::move(*entry));
    PPDLocalizedLabels labels;
    for (const std::string& candidate : candidates) {
        for (const PPDLocalizedEntry& entry : entries) {
            // The locale is compared without regard to ASCII case, so a "zh_cn" entry matches the
            // candidate "zh_CN".
            if (!equalsIgnoringASCIICase(entry.locale, candidate)) continue;
            const PPDLocalizedText text{entry.label, entry.locale};
            // try_emplace never overwrites. For "zh-Hans" then "en", the candidates are zh_CN, zh,
            // en, so an option labelled in zh_CN keeps that label, and an "en" line only fills
            // options that no Chinese line labelled.
            if (entry.keyword == translationKeyword)
                labels.optionLabels.try_emplace(entry.choiceOrOption, text);
            else
                labels.valueLabels[entry.keyword].try_emplace(entry.choiceOrOption, text);
        }
    }
    return labels;
}

PPDLocalizedLabels labelsForQueue(const std::string& queueName) {
    return labelsForQueue(queueName, configuredPreferredLanguages());
}

PPDLocalizedLabels labelsForQueue(const std::string& queueName, const std::vector<std::string>& languages) {
    const auto text = queuePPDText(queueName);
    return text ? labelsForText(*text, languages) : PPDLocalizedLabels::empty();
}

PPDLocalizedLabels labelsForFile(const std::filesystem::path& ppd, const std::vector<std::string>& languages) {
    const auto text = readUTF8File(ppd);
    return text ? labelsForText(*text, languages) : PPDLocalizedLabels::empty();
}

PPDPageSizeMetadata pageSizeMetadataForText(std::string_view ppdText) {
    PPDPageSizeMetadata metadata;
    // PageSize and PageRegion lines go into the same map, keyed by the choice name alone.
    for (const std::string_view line : nonEmptyLines(ppdText))
        if (auto factor = BridgePPDLocalizationParser::pageSizeBorderlessScalingFactor(line))
            metadata.borderlessScalingFactors[std::move(factor->first)] = factor->second;
    return metadata;
}

PPDPageSizeMetadata pageSizeMetadataForQueue(const std::string& queueName) {
    const auto text = queuePPDText(queueName);
    return text ? pageSizeMetadataForText(*text) : PPDPageSizeMetadata::empty();
}

PPDPageSizeMetadata pageSizeMetadataForFile(const std::filesystem::path& ppd) {
    const auto text = readUTF8File(ppd);
    return text ? pageSizeMetadataForText(*text) : PPDPageSizeMetadata::empty();
}

std::vector<std::string> configuredPreferredLanguages() {
    std::vector<std::string> languages;
    const char* configured = std::getenv(preferredLanguagesVariable);
    // A variable that is set but blank counts as unset, so the locale is used instead.
    if (configured != nullptr && !isBlank(configured)) {
        std::string_view rest = configured;
        while (true) {
            const std::size_t comma = rest.find(',');
            // Entries are trimmed and empty ones skipped, but repeats are kept: " zh-Hans, en ,,"
            // gives "zh-Hans", "en".
            std::string language = trimmingWhitespaceAndNewlines(rest.substr(0, comma));
            if (!language.empty()) languages.push_back(std::move(language));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // Returns even when every entry was empty, without looking at the locale variables.
        return languages;
    }
    // LANGUAGE is a colon-separated list; "fr_FR.UTF-8:de" adds "fr_FR", then "de".
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            appendUnique(languages, languageOfLocale(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = std::getenv(variable);
        if (locale == nullptr || *locale == '\0') continue;
        appendUnique(languages, languageOfLocale(locale));
        // The search stops at the first variable that is set and not empty, even when it gives no
        // language: with LC_ALL=C, LANG is never read.
        break;
    }
    return languages;
}

} // namespace zephrin::BridgePPDLocalization

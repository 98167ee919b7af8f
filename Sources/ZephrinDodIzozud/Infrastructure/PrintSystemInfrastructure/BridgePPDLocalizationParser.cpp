/*
 * Reads single PPD lines: it splits a main-keyword line into keyword and rest, takes localized
 * option or choice labels and decodes their hex-escaped text, and pulls the
 * cupsBorderlessScalingFactor number out of PageSize or PageRegion values. It also turns language
 * tags into the PPD locale names to look for, most specific first and without repeats. Each
 * function works on its arguments alone and returns none for a line it does not recognise.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalizationParser.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"

#include <algorithm>
#include <charconv>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::BridgePPDLocalizationParser {
namespace {

constexpr std::string_view pageSizeKeyword = "PageSize";
constexpr std::string_view pageRegionKeyword = "PageRegion";
constexpr std::string_view borderlessScalingFactorKeyword = "cupsBorderlessScalingFactor";
// The characters a factor may be written with; the longest run of them after the keyword is
// parsed.
constexpr std::string_view factorCharacters = "+-0123456789.";

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "xx" or "xx_YY" in ASCII letters of either case.
bool isPPDLocale(std::string_view text) {
    // Only the two lengths are accepted, so "zh_CN" and "ZH" pass, while "zh-CN", "zh_CHS" and
    // "zho" do not.
    if (text.size() != 2 && text.size() != 5) return false;
    if (!isASCIILetter(text[0]) || !isASCIILetter(text[1])) return false;
    return text.size() == 2 || (text[2] == '_' && isASCIILetter(text[3]) && isASCIILetter(text[4]));
}

// The keyword after "*" and the rest of a main-keyword line, both trimmed; none for comments, other
// lines, and lines without white space after the keyword.
std::optional<std::pair<std::string, std::string>> headAndTail(std::string_view line) {
    const std::string trimmed = trimmingWhitespaceAndNewlines(line);
    // "*%" starts a comment, so it is rejected here, before the keyword is split off.
    if (trimmed.empty() || trimmed[0] != '*' || (trimmed.size() > 1 && trimmed[1] == '%')) return std::nullopt;
    const std::string_view body = std::string_view(trimmed).substr(1);
    std::size_t offset = 0;
    while (offset < body.size()) {
        const std::size_t start = offset;
        const auto scalar = decodeNextScalar(body, offset);
        // The keyword ends at the first white-space scalar. "*zh_CN.Translation Duplex/双面: \"\""
        // gives "zh_CN.Translation" and "Duplex/双面: \"\"".
        if (scalar && isWhitespaceOrNewline(*scalar))
            return std::pair{std::string(body.substr(0, start)), trimmingWhitespaceAndNewlines(body.substr(offset))};
    }
    return std::nullopt;
}

// The label with every "<XX>" group of two hexadecimal digits turned into its byte; the label as
// written when the bytes are not valid UTF-8.
std::string decodePPDText(std::string_view label) {
    std::string bytes;
    bytes.reserve(label.size());
    for (std::size_t i = 0; i < label.size();) {
        // The group needs both digits and the closing ">" inside the label; "<4" or "<GG>" is
        // copied byte by byte. "<41>" becomes "A".
        if (label[i] == '<' && i + 3 < label.size() && label[i + 3] == '>' && hexDigitValue(label[i + 1]) >= 0 && hexDigitValue(label[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexDigitValue(label[i + 1]) * 16 + hexDigitValue(label[i + 2])));
            i += 4;
        } else {
            bytes.push_back(label[i++]);
        }
    }
    // Checked after every group is decoded, so one bad byte sequence returns the whole label as
    // written, with its "<XX>" groups kept.
    return isValidUTF8(bytes) ? bytes : std::string(label);
}

// The locale candidates of one language, most specific first.
std::vector<std::string> normalizedLocaleCandidates(std::string_view language) {
    std::string text = trimmingWhitespaceAndNewlines(language);
    // The replace comes first, so "zh-Hant-TW" and "zh_Hant" are both caught by the script checks
    // below.
    std::replace(text.begin(), text.end(), '-', '_');
    if (text.empty()) return {};
    const std::string lower = asciiLowercased(text);
    if (lower.starts_with("zh_hans")) return {"zh_CN", "zh"};
    if (lower.starts_with("zh_hant")) return {"zh_TW", "zh"};
    std::vector<std::string_view> pieces;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t separator = rest.find('_');
        const std::string_view piece = rest.substr(0, separator);
        if (!piece.empty()) pieces.push_back(piece);
        if (separator == std::string_view::npos) break;
        rest.remove_prefix(separator + 1);
    }
    if (pieces.empty()) return {};
    // Only the first two pieces count: "pt-br" gives "pt_BR" then "pt", and "DE" gives "de".
    if (pieces.size() == 1) return {asciiLowercased(pieces[0])};
    return {asciiLowercased(pieces[0]) + "_" + asciiUppercased(pieces[1]), asciiLowercased(pieces[0])};
}

// The number after "cupsBorderlessScalingFactor" in a PageSize value; none without one.
std::optional<double> parseBorderlessScalingFactor(std::string_view value) {
    const std::size_t keyword = value.find(borderlessScalingFactorKeyword);
    if (keyword == std::string_view::npos) return std::nullopt;
    std::string_view rest = value.substr(keyword + borderlessScalingFactorKeyword.size());
    const std::size_t start = rest.find_first_of(factorCharacters);
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    std::string_view run = rest.substr(0, rest.find_first_not_of(factorCharacters));
    // One leading "+" is allowed; "++1" still starts with "+" after it is removed and gives none.
    if (run.starts_with('+')) run.remove_prefix(1);
    if (run.empty() || run.starts_with('+')) return std::nullopt;
    double factor = 0;
    // fixed format takes no exponent, and the whole run must be used: "1.05" gives 1.05, while
    // "1.0.5" or "1-2" gives none.
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), factor, std::chars_format::fixed);
    if (error != std::errc{} || end != run.data() + run.size()) return std::nullopt;
    return factor;
}

} // namespace

std::vector<std::string> localeCandidates(const std::vector<std::string>& languages) {
    std::vector<std::string> candidates;
    for (const std::string& language : languages)
        for (std::string& candidate : normalizedLocaleCandidates(language))
            if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) candidates.push_back(std::move(candidate));
    return candidates;
}

std::optional<PPDLocalizedEntry> localizedEntry(std::string_view line) {
    const auto parts = headAndTail(line);
    if (!parts) return std::nullopt;
    const auto& [head, tail] = *parts;
    // The locale ends at the first dot, so in "zh_CN.Translation" the locale is "zh_CN" and the
    // keyword is "Translation". A head with no dot is an unlocalized line.
    const std::size_t dot = head.find('.');
    if (dot == std::string::npos) return std::nullopt;
    PPDLocalizedEntry entry;
    entry.locale = head.substr(0, dot);
    entry.keyword = head.substr(dot + 1);
    if (!isPPDLocale(entry.locale)) return std::nullopt;
    // Only the text before the first colon counts; the slash splits it into the choice or option
    // name and the label.
    const std::size_t colon = tail.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view beforeColon = std::string_view(tail).substr(0, colon);
    const std::size_t slash = beforeColon.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    entry.choiceOrOption = trimmingWhitespaceAndNewlines(beforeColon.substr(0, slash));
    entry.label = decodePPDText(trimmingWhitespaceAndNewlines(beforeColon.substr(slash + 1)));
    // An entry with no name or no label is dropped, so it never fills a slot that a later
    // candidate could fill.
    if (entry.choiceOrOption.empty() || entry.label.empty()) return std::nullopt;
    return entry;
}

std::optional<std::pair<std::string, double>> pageSizeBorderlessScalingFactor(std::string_view line) {
    const auto parts = headAndTail(line);
    if (!parts) return std::nullopt;
    const auto& [head, tail] = *parts;
    const std::size_t lastDot = head.rfind('.');
    // Only the part after the last dot is compared, so "PageSize" matches with or without a locale
    // prefix.
    const std::string_view keyword = lastDot == std::string::npos ? std::string_view(head) : std::string_view(head).substr(lastDot + 1);
    if (keyword != pageSizeKeyword && keyword != pageRegionKeyword) return std::nullopt;
    const std::size_t colon = tail.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view beforeColon = std::string_view(tail).substr(0, colon);
    // The choice is the text before "/". In "A4.Fullbleed/A4 (Borderless):
    // \"...cupsBorderlessScalingFactor 1.02...\"" it is "A4.Fullbleed", and the factor is 1.02.
    std::string choice = trimmingWhitespaceAndNewlines(beforeColon.substr(0, beforeColon.find('/')));
    if (choice.empty()) return std::nullopt;
    // The factor is searched for only after the first colon, in the value of the line.
    const auto factor = parseBorderlessScalingFactor(std::string_view(tail).substr(colon + 1));
    if (!factor) return std::nullopt;
    return std::pair{std::move(choice), *factor};
}

} // namespace zephrin::BridgePPDLocalizationParser

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

#include <nlohmann/json.hpp>

namespace zephrin::LogLineText {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view ellipsis = "…";

bool breaksLine(char32_t scalar) {
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0x2028 || scalar == 0x2029;
}

// The text as valid UTF-8, each byte sequence that is not becoming U+FFFD; with blankLineBreaks, each
// control character or line separator becomes a space too.
std::string cleaned(std::string_view text, bool blankLineBreaks) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const auto scalar = decodeNextScalar(text, offset);
        if (!scalar)
            out.append(replacementCharacter);
        else if (blankLineBreaks && breaksLine(*scalar))
            out.push_back(' ');
        else
            out.append(text.substr(start, offset - start));
    }
    return out;
}

// Valid UTF-8 without any control character.
std::string printable(std::string_view text) { return cleaned(text, true); }

// The printable form of the text, cut to maximumCharacters ending in "…" when it was longer. A
// character of a line takes a few bytes; far longer texts are cut first, so a megabyte-long value
// costs no more than a short one.
template <class Printable>
std::string boundedLine(std::string_view text, std::size_t maximumCharacters, Printable toPrintable) {
    const std::size_t byteBudget = maximumCharacters * 16 + 64;
    const bool isCut = text.size() > byteBudget;
    std::string line = toPrintable(text.substr(0, byteBudget));
    if (!isCut && characterCount(line) <= maximumCharacters) return line;
    if (maximumCharacters == 0) return {};
    return characterPrefix(line, maximumCharacters - 1) + std::string(ellipsis);
}

} // namespace

std::string singleLine(std::string_view text, std::size_t maximumCharacters) {
    return boundedLine(text, maximumCharacters, [](std::string_view part) { return printable(part); });
}

std::string validUTF8(std::string_view text) {
    // Nearly every line is UTF-8 already: one check, and no copy made byte by byte.
    return isValidUTF8(text) ? std::string(text) : cleaned(text, false);
}

std::string oneLine(std::string_view text, std::size_t maximumCharacters) {
    return boundedLine(text, maximumCharacters, [](std::string_view part) { return printable(InfrastructureRedaction::redacted(part)); });
}

std::string field(std::string_view key, std::string_view value, std::size_t maximumCharacters) {
    std::string line = oneLine(value, maximumCharacters);
    const bool needsQuotes = line.empty() || line.find_first_of(" =\"\\") != std::string::npos;
    return std::string(key) + "=" + (needsQuotes ? nlohmann::json(line).dump() : line);
}

std::string fileName(const std::filesystem::path& file) { return (file.parent_path().filename() / file.filename()).string(); }

std::string namingFile(std::string text, const std::filesystem::path& file) {
    const std::string path = file.string();
    if (path.empty()) return text;
    const std::string name = fileName(file);
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
}

} // namespace zephrin::LogLineText

/*
 * Scans text for each occurrence of a rule's prefix, left to right. runLength measures the run
 * that follows it, and applying either replaces the prefix and run or keeps the prefix and scans
 * on past it. applyingAll chains the rules, so later rules see the replacements of earlier ones.
 * homeFolderRules builds the single rule for a home path.
 */
#include "ZephrinBridgeShared/Support/TextRedaction.hpp"

#include <algorithm>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::TextRedaction {
namespace {

// Length of the run that starts at offset: scalars up to white space or a stop character.
std::size_t runLength(std::string_view text, std::size_t offset, std::string_view stopCharacters) {
    std::size_t end = offset;
    while (end < text.size()) {
        // Stop characters are checked byte by byte before decoding, so only ASCII stop characters
        // can ever match.
        if (stopCharacters.find(text[end]) != std::string_view::npos) break;
        std::size_t next = end;
        const auto scalar = decodeNextScalar(text, next);
        // An invalid byte decodes to none and is not white space, so it stays in the run and the
        // scan moves on one byte.
        if (scalar && isWhitespaceOrNewline(*scalar)) break;
        end = next;
    }
    return end - offset;
}

} // namespace

std::string applying(std::string_view text, const PrefixRule& rule) {
    if (rule.prefix.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t found = text.find(rule.prefix, position);
        if (found == std::string_view::npos) break;
        const std::size_t after = found + rule.prefix.size();
        const std::size_t run = runLength(text, after, rule.stopCharacters);
        // With requiresSeparator, the prefix "/home/a" in "/home/ab" has run "b", which neither is
        // empty nor starts with "/", so the text is kept. In "/home/a/x" the run "/x" starts with
        // "/", so the whole "/home/a/x" is replaced. Without it, at least one run character is
        // needed.
        const bool matches = rule.requiresSeparator ? (run == 0 || text[after] == '/') : run > 0;
        out.append(text.substr(position, found - position));
        if (matches) {
            out.append(rule.replacement);
            position = after + run;
        } else {
            out.append(rule.prefix);
            // Scanning resumes after the kept prefix, so a match starting inside it is not looked
            // for.
            position = after;
        }
    }
    // The tail after the last match, or the whole text when nothing matched, is copied unchanged.
    out.append(text.substr(std::min(position, text.size())));
    return out;
}

std::string applyingAll(std::string_view text, const std::vector<PrefixRule>& rules) {
    std::string result(text);
    for (const PrefixRule& rule : rules) result = applying(result, rule);
    return result;
}

std::vector<PrefixRule> homeFolderRules(std::string_view home, std::string_view replacement, std::string_view stopCharacters) {
    std::string prefix(home);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // The root folder is refused because, as a prefix, it would match every absolute path.
    if (prefix.empty() || prefix.front() != '/' || prefix == "/") return {};
    return {PrefixRule{prefix, std::string(replacement), true, std::string(stopCharacters)}};
}

} // namespace zephrin::TextRedaction

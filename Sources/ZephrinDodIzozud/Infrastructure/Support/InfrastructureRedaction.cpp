#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <cstdlib>

namespace zephrin::InfrastructureRedaction {
namespace {

// Length of the run of non-white-space scalars that starts at offset.
std::size_t nonWhitespaceRun(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (end < text.size()) {
        std::size_t next = end;
        const auto scalar = decodeNextScalar(text, next);
        if (scalar && isWhitespaceOrNewline(*scalar)) break;
        end = next;
    }
    return end - offset;
}

std::string apply(std::string_view text, const Rule& rule) {
    if (rule.prefix.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t found = text.find(rule.prefix, position);
        if (found == std::string_view::npos) break;
        const std::size_t after = found + rule.prefix.size();
        const std::size_t run = nonWhitespaceRun(text, after);
        const bool matches = rule.requiresSeparator ? (run == 0 || text[after] == '/') : run > 0;
        out.append(text.substr(position, found - position));
        if (matches) {
            out.append(rule.replacement);
            position = after + run;
        } else {
            out.append(rule.prefix);
            position = after;
        }
    }
    out.append(text.substr(std::min(position, text.size())));
    return out;
}

std::vector<Rule> rulesFromEnvironment() {
    std::vector<Rule> rules{
        {"/Users/", "<user-path>"},
        {"/private/var/", "<private-path>"},
        {"/var/folders/", "<private-path>"},
        {"/home/", "<user-path>"},
    };
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/' && home[1] != '\0') {
        std::string prefix(home);
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        if (!prefix.starts_with("/home/") && prefix != "/home") rules.push_back({prefix, "<user-path>", true});
    }
    rules.push_back({"/tmp/zephrin-", "<private-path>"});
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
        std::string prefix(tmp);
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        prefix += "/zephrin-";
        if (prefix != "/tmp/zephrin-") rules.push_back({prefix, "<private-path>"});
    }
    rules.push_back({"/run/user/", "<private-path>"});
    return rules;
}

} // namespace

const std::vector<Rule>& currentRules() {
    static const std::vector<Rule> rules = rulesFromEnvironment();
    return rules;
}

std::string redacted(std::string_view text) { return redacted(text, currentRules()); }

std::string redacted(std::string_view text, const std::vector<Rule>& rules) {
    std::string result(text);
    for (const Rule& rule : rules) result = apply(result, rule);
    return result;
}

} // namespace zephrin::InfrastructureRedaction

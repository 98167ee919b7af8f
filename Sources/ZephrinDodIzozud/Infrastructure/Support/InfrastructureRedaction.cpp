/*
 * Builds the redaction rules of this process from fixed prefixes plus $HOME and $TMPDIR, caches
 * them on first use, and applies them through TextRedaction. The rules are applied in list order,
 * so the order built here is the order in which prefixes are replaced.
 */
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

#include <cstdlib>
#include <utility>

namespace zephrin::InfrastructureRedaction {
namespace {

std::vector<Rule> rulesFromEnvironment() {
    std::vector<Rule> rules{
        {"/Users/", "<user-path>"},
        {"/private/var/", "<private-path>"},
        {"/var/folders/", "<private-path>"},
        {"/home/", "<user-path>"},
    };
    // Any home rule whose prefix starts with "/home/" or is "/home" is dropped, because the fixed
    // "/home/" rule already stands ahead of it in the list.
    if (const char* home = std::getenv("HOME"); home != nullptr)
        for (Rule& rule : TextRedaction::homeFolderRules(home, "<user-path>"))
            if (!rule.prefix.starts_with("/home/") && rule.prefix != "/home") rules.push_back(std::move(rule));
    rules.push_back({"/tmp/zephrin-", "<private-path>"});
    // Only an absolute $TMPDIR counts. Its trailing slashes are trimmed first, so "/tmp/" becomes
    // "/tmp" plus "/zephrin-". That equals the fixed rule, so no duplicate is added. "/var/tmp//"
    // yields "/var/tmp/zephrin-".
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
    // A function-local static, built once on the first call even when several threads race to make
    // it. Changes to the environment after that first call are never seen.
    static const std::vector<Rule> rules = rulesFromEnvironment();
    return rules;
}

std::string redacted(std::string_view text) { return redacted(text, currentRules()); }

std::string redacted(std::string_view text, const std::vector<Rule>& rules) { return TextRedaction::applyingAll(text, rules); }

} // namespace zephrin::InfrastructureRedaction

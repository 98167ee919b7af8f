/*
 * Redacts local paths and credential values from text. Path rules are built on each call from the
 * fixed prefixes and the given home folder, and the shared redaction helper applies them first.
 * Three regex passes then replace bearer, authorization and token values, each pass seeing the
 * text the earlier ones produced.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

#include <cstdlib>
#include <regex>

#include "ZephrinBridgeShared/Support/TextRedaction.hpp"

namespace zephrin::MacControlErrorSanitizer {
namespace {

constexpr std::string_view localPath = "<local-path>";
// A path ends at white space, an apostrophe or a double quote.
constexpr std::string_view pathStops = "'\"";

// The credential rules, compiled once: the patterns never change. The replacements hold no "$", so
// they are written literally.
struct CredentialPatterns {
    std::regex bearer{R"(Bearer\s+[A-Za-z0-9._~+/-]+)"};
    std::regex authorization{R"(Authorization:\s*(Bearer\s+)?[A-Za-z0-9._~+/-]+)", std::regex::icase};
    std::regex token{R"(token[=:][A-Za-z0-9._~+/-]+)", std::regex::icase};
};

const CredentialPatterns& credentialPatterns() {
    // A function-local static, so the three regexes compile only on first use, and that
    // initialisation is thread-safe from C++11 on.
    static const CredentialPatterns patterns;
    return patterns;
}

std::vector<TextRedaction::PrefixRule> pathRules(std::string_view home) {
    std::vector<TextRedaction::PrefixRule> rules{
        {"/Users/", std::string(localPath), false, std::string(pathStops)},
        {"/home/", std::string(localPath), false, std::string(pathStops)},
    };
    // The rules for the given home folder follow the two fixed prefixes and cover a home outside
    // /Users/ and /home/.
    for (auto& rule : TextRedaction::homeFolderRules(home, localPath, pathStops)) rules.push_back(std::move(rule));
    return rules;
}

} // namespace

std::string sanitize(std::string_view text) {
    // When HOME is unset, an empty home is passed on to the two-argument form.
    const char* home = std::getenv("HOME");
    return sanitize(text, home != nullptr ? home : "");
}

std::string sanitize(std::string_view text, std::string_view home) {
    // Empty text returns at once, before the regexes are compiled or the path rules are built.
    if (text.empty()) return {};
    const CredentialPatterns& patterns = credentialPatterns();
    std::string result = TextRedaction::applyingAll(text, pathRules(home));
    // The passes run in a fixed order, and each later pattern matches against the text the earlier
    // ones already rewrote.
    result = std::regex_replace(result, patterns.bearer, "Bearer <redacted>");
    result = std::regex_replace(result, patterns.authorization, "Authorization: <redacted>");
    result = std::regex_replace(result, patterns.token, "token=<redacted>");
    return result;
}

} // namespace zephrin::MacControlErrorSanitizer

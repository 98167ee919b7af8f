/*
 * Runs every field through a fixed order: trim, drop blanks, drop by unsafe key words, drop by
 * sensitive text, and only then choose a treatment by the exact key. So a literal or hash key is
 * still dropped when its value carries a path or token. Messages take a shorter path of trim,
 * redact and cut. Lengths and cuts count user-perceived characters through the Unicode helpers,
 * and identifiers are taken from the 64-bit FNV-1a fingerprint.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationDiagnosticRedactionPolicy.hpp"

#include "ZephrinBridgeShared/Support/Fnv1a.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <array>

namespace zephrin {

namespace {

constexpr std::string_view redacted = "[redacted]";
constexpr std::string_view ellipsis = "...";
constexpr std::size_t hashPrefixLength = 12;
constexpr std::size_t diagnosticIdentifierDigits = 8;

// These are matched as substrings of the lower-cased key, so "payloadFingerprint" passes but
// "devicePath" or "imageCount" is dropped.
constexpr std::array<std::string_view, 11> unsafeKeyWords{
    "path", "file", "token", "authorization", "header", "driver", "device", "photo", "image", "body", "payloadcontent"};

// The value is lower-cased before comparison, so "Bearer " and "/Users/" match too.
constexpr std::array<std::string_view, 6> sensitiveTexts{"/users/", "/var/", "bearer ", "authorization",
                                                         "x-zephrin-bridge-token", "file://"};

// Keys whose values are shown when they are made of safe characters.
constexpr std::array<std::string_view, 20> literalKeys{
    "dryRun", "pages", "payloadBytes", "paperSize", "paperType", "copies", "cupsIdempotentReuse",
    "capabilityCacheStatus", "ticketValidationCacheStatus", "printSystemOperation", "printSystemFailure",
    "queueInspectionStatus", "queueInspectionReasonCode", "queueRuleID", "queueRuleReasonSummary", "queueRuleStates",
    "queueRuleHasPhysicalEvidence", "queueRuleIssue", "queueRuleIsPrinting", "queueRuleIsIdle"};

// Example: a 64-digit hash becomes its first 12 characters plus "...", 15 in all; a value of 12 or
// fewer characters still gets "...".
constexpr std::array<std::string_view, 2> hashKeys{"payloadFingerprint", "resolvedTicketHash"};

constexpr std::string_view bundleIDKey = "bundleID";

template <std::size_t Count>
bool contains(const std::array<std::string_view, Count>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Letters, marks and numbers of any script, and ". _ - ,": what a shown value may be made of.
bool isMadeOfSafeCharacters(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        // The loop has no step of its own: each decode moves offset past one scalar, and an
        // undecodable sequence rejects the whole text.
        const std::optional<char32_t> scalar = decodeNextScalar(text, offset);
        if (!scalar) return false;
        if (isLetterMarkOrNumber(*scalar)) continue;
        // A space is accepted as well, so "A4 Glossy" is kept.
        if (*scalar != U'.' && *scalar != U'_' && *scalar != U'-' && *scalar != U' ' && *scalar != U',') return false;
    }
    return true;
}

// The text cut to limit user-perceived characters with "..." when it is longer.
std::string cut(const std::string& text, std::size_t limit) {
    // Example: with limit 80, an 81-character text yields 80 characters plus "...", 83 in all;
    // exactly 80 is returned whole.
    if (characterCount(text) <= limit) return text;
    return characterPrefix(text, limit) + std::string(ellipsis);
}

} // namespace

std::map<std::string, std::string> PrintApplicationDiagnosticRedactionPolicy::sanitizedFields(
    const std::map<std::string, std::string>& fields) const {
    std::map<std::string, std::string> sanitized;
    for (const auto& [key, value] : fields)
        if (auto kept = sanitizedFieldValue(key, value)) sanitized.emplace(key, std::move(*kept));
    return sanitized;
}

std::optional<std::string> PrintApplicationDiagnosticRedactionPolicy::sanitizedFieldValue(std::string_view key,
                                                                                          std::string_view value) const {
    const std::string trimmed = trimmingWhitespaceAndNewlines(value);
    if (trimmed.empty()) return std::nullopt;
    // The key is lower-cased only for this word check; the lookups below use its exact spelling.
    if (isUnsafeFieldKey(lowercased(key))) return std::nullopt;
    if (containsSensitiveText(trimmed)) return std::nullopt;
    // Example: paperSize "A4" is kept, "A4/Glossy" becomes "[redacted]" because of the slash, and
    // a key spelled "PaperSize" is not matched and is dropped.
    if (contains(literalKeys, key)) {
        if (!isMadeOfSafeCharacters(trimmed)) return std::string(redacted);
        return cut(trimmed, maxSafeValueLength);
    }
    if (contains(hashKeys, key)) return characterPrefix(trimmed, hashPrefixLength) + std::string(ellipsis);
    // This never yields none here, since trimmed is already non-empty.
    if (key == bundleIDKey) return diagnosticIdentifier(trimmed, "bundle");
    // Unlisted keys are dropped by default, so a new field stays hidden until it is listed.
    return std::nullopt;
}

std::optional<std::string> PrintApplicationDiagnosticRedactionPolicy::sanitizedMessage(std::string_view message) const {
    const std::string trimmed = trimmingWhitespaceAndNewlines(message);
    if (trimmed.empty()) return std::nullopt;
    // Unlike a field, a message with sensitive text is replaced whole rather than dropped.
    if (containsSensitiveText(trimmed)) return std::string(redacted);
    return cut(trimmed, maxMessageLength);
}

bool PrintApplicationDiagnosticRedactionPolicy::isUnsafeFieldKey(std::string_view lowercasedKey) {
    return std::any_of(unsafeKeyWords.begin(), unsafeKeyWords.end(),
                       [lowercasedKey](std::string_view word) { return lowercasedKey.find(word) != std::string_view::npos; });
}

bool PrintApplicationDiagnosticRedactionPolicy::containsSensitiveText(std::string_view value) {
    const std::string lowered = lowercased(value);
    return std::any_of(sensitiveTexts.begin(), sensitiveTexts.end(),
                       [&lowered](std::string_view text) { return lowered.find(text) != std::string::npos; });
}

// The raw bytes are hashed, so differently normalised spellings of the same text get different
// fingerprints.
std::string PrintApplicationDiagnosticRedactionPolicy::fingerprint(std::string_view text) { return fnv1a64Hex(text); }

std::optional<std::string> PrintApplicationDiagnosticRedactionPolicy::diagnosticIdentifier(const std::optional<std::string>& value,
                                                                                           std::string_view prefix) {
    if (!value) return std::nullopt;
    const std::string trimmed = trimmingWhitespaceAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    // Only 8 of the 16 hex digits are kept, so two different values can share an identifier.
    return std::string(prefix) + "-" + fingerprint(trimmed).substr(0, diagnosticIdentifierDigits);
}

} // namespace zephrin

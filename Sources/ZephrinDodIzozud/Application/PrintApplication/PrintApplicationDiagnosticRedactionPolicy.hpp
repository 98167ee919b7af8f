// The rules every print application event passes before it is emitted: which fields may be shown and
// how (kept, cut, replaced by "[redacted]", shortened hashes, or dropped), how messages are cut, and
// the short diagnostic identifiers ("queue-1a2b3c4d") that stand for names in the in-memory events.
// Lengths count user-perceived characters. A plain value; safe to share across threads.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct PrintApplicationDiagnosticRedactionPolicy {
    std::size_t maxSafeValueLength = 80;
    std::size_t maxMessageLength = 160;

    // Every field through sanitizedFieldValue; the fields it drops are left out.
    std::map<std::string, std::string> sanitizedFields(const std::map<std::string, std::string>& fields) const;

    // The field rule: the trimmed value, dropped when blank, when the key names something unsafe or
    // the value holds sensitive text; then by the key (exact spelling): the literal keys keep a value
    // of letters, marks, numbers and ". _ - ," (cut to maxSafeValueLength and "...") and show any other
    // as "[redacted]"; the two hash keys keep 12 characters and "..."; "bundleID" becomes its diagnostic
    // identifier; every other key is dropped.
    std::optional<std::string> sanitizedFieldValue(std::string_view key, std::string_view value) const;

    // The message rule: trimmed; none when blank; "[redacted]" when it holds sensitive text; cut to
    // maxMessageLength and "..." when longer.
    std::optional<std::string> sanitizedMessage(std::string_view message) const;

    // True when the key (lower-cased by the caller) contains "path", "file", "token", "authorization",
    // "header", "driver", "device", "photo", "image", "body" or "payloadcontent".
    static bool isUnsafeFieldKey(std::string_view lowercasedKey);

    // True when the lower-cased value contains "/users/", "/var/", "bearer ", "authorization",
    // "x-zephrin-bridge-token" or "file://".
    static bool containsSensitiveText(std::string_view value);

    // The 64-bit FNV-1a hash of the text's bytes as 16 lower-case hexadecimal digits.
    static std::string fingerprint(std::string_view text);

    // prefix, "-" and the first 8 digits of the fingerprint of the trimmed value; none for an absent
    // or blank value.
    static std::optional<std::string> diagnosticIdentifier(const std::optional<std::string>& value, std::string_view prefix);
};

} // namespace zephrin

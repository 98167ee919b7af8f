// The form of every text that reaches a log, metrics or audit line: one line and bounded, so no
// client-supplied text (paths, names, messages) can forge lines or flood the log; free texts such as
// error descriptions also get local paths redacted. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zephrin::LogLineText {

inline constexpr std::size_t defaultMaximumCharacters = 160;

// The text with every control character and line or paragraph separator replaced by a space and
// every invalid UTF-8 byte by U+FFFD, cut to maximumCharacters user-perceived characters ending in
// "…" when it was longer. Nothing else changes.
std::string singleLine(std::string_view text, std::size_t maximumCharacters = defaultMaximumCharacters);

// singleLine of the text with local paths redacted.
std::string oneLine(std::string_view text, std::size_t maximumCharacters = defaultMaximumCharacters);

// "key=value" with value made oneLine; a value that is empty or holds a space, "=", a quote or a
// backslash is written as a JSON string, so every field of a free-form event line can be told apart.
std::string field(std::string_view key, std::string_view value, std::size_t maximumCharacters = defaultMaximumCharacters);

} // namespace zephrin::LogLineText

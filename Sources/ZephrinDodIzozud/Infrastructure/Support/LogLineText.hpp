// The form of every text that reaches a log, metrics or audit line: one line and bounded, so no
// client-supplied text (paths, names, messages) can forge lines or flood the log; free texts such as
// error descriptions also get local paths redacted. A file is named by its folder and its own name
// alone (fileName), whichever folders hold it. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zephrin::LogLineText {

inline constexpr std::size_t defaultMaximumCharacters = 160;

// The text with every control character and line or paragraph separator replaced by a space and
// every invalid UTF-8 byte by U+FFFD, cut to maximumCharacters user-perceived characters ending in
// "…" when it was longer. Nothing else changes.
std::string singleLine(std::string_view text, std::size_t maximumCharacters = defaultMaximumCharacters);

// The text with every sequence of bytes that is not UTF-8 replaced by U+FFFD, as singleLine does;
// nothing else changes. What a whole line gets on its way to the log, whichever formatter made it, so
// the log stays text for the tools that read it.
std::string validUTF8(std::string_view text);

// singleLine of the text with local paths redacted.
std::string oneLine(std::string_view text, std::size_t maximumCharacters = defaultMaximumCharacters);

// "key=value" with value made oneLine; a value that is empty or holds a space, "=", a quote or a
// backslash is written as a JSON string, so every field of a free-form event line can be told apart.
std::string field(std::string_view key, std::string_view value, std::size_t maximumCharacters = defaultMaximumCharacters);

// The file named by its folder and its own name ("Security/paired-devices.v1.json"): enough for a
// person to find it in the service's folders, without the user's folders or the user's name.
std::string fileName(const std::filesystem::path& file);

// The text (an error's description) with every occurrence of file's whole path replaced by its
// fileName.
std::string namingFile(std::string text, const std::filesystem::path& file);

} // namespace zephrin::LogLineText

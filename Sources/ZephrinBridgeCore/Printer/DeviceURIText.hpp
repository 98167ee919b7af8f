// Text steps of printer device matching over UTF-8: percent-decoding, trimming, splitting by
// user-perceived character, and keeping only letters and numbers. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::device_uri_text {

// The text with every "%XX" decoded; none for a "%" without two hexadecimal digits or a result
// that is not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// The text decoded when it decodes, else unchanged.
std::string percentDecodedOrSame(std::string_view text);

// Splits at characters for which isSeparator holds, dropping empty pieces; after maxSplits pieces
// the rest of the text, separators included, is one last piece.
std::vector<std::string_view> split(std::string_view text, const std::function<bool(std::string_view)>& isSeparator,
                                    std::size_t maxSplits = std::numeric_limits<std::size_t>::max());

// Splits at one ASCII separator character as split() does.
std::vector<std::string_view> split(std::string_view text, char separator,
                                    std::size_t maxSplits = std::numeric_limits<std::size_t>::max());

// True when the character begins with white space or a line break.
bool isWhitespaceCharacter(std::string_view character);

// Only the characters that are letters or numbers by their Unicode properties.
std::string alphanumericOnly(std::string_view text);

// How many characters the two texts share counted from their ends.
std::size_t commonSuffixLength(std::string_view a, std::string_view b);

// The text with every ".local" removed, in any letter case.
std::string removingLocalSuffixes(std::string_view text);

} // namespace zephrin::device_uri_text

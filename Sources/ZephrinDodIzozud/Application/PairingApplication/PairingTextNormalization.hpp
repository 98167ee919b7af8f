// Text steps shared by the normalisers of phone-supplied identifiers, names and addresses, over
// Unicode scalars. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zephrin::pairing_text {

// The scalars of UTF-8 text; each byte of an invalid sequence becomes U+FFFD.
std::u32string decodeScalars(std::string_view text);

// The UTF-8 text of scalars.
std::string encodeScalars(std::u32string_view scalars);

// The words of scalars (split at white space and line breaks, empty pieces dropped) joined with
// separator; empty when there are none.
std::u32string joinedWords(std::u32string_view scalars, char32_t separator);

// The first maxCharacters user-perceived characters (extended grapheme clusters) of UTF-8 text.
std::string prefixCharacters(std::string_view text, std::size_t maxCharacters);

} // namespace zephrin::pairing_text

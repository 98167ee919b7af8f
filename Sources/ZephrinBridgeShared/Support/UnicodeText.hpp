// Unicode text rules of the bridge over UTF-8 strings (ICU): trimming of white space and line
// breaks, user-perceived character counts, case mapping, case-insensitive and canonical equality.
// Texts that are not valid UTF-8 are handled byte-wise where ICU cannot read them. Stateless; safe
// from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// True for Unicode white space and line breaks (the White_Space property: tab, line feed, vertical
// tab, form feed, carriage return, space, next line, no-break space, the Zs, line and paragraph separators).
bool isWhitespaceOrNewline(char32_t scalar);

// True for letters, marks and numbers (the general categories L, M and N), Chinese characters included.
bool isLetterMarkOrNumber(char32_t scalar);

// True for control characters (category Cc) and the line and paragraph separators: characters that
// break or garble a line of text.
bool isControlOrLineSeparator(char32_t scalar);

// Decodes the scalar at offset and moves offset past it; none (moving one byte on) for an invalid sequence.
// Requires: offset < text.size().
std::optional<char32_t> decodeNextScalar(std::string_view text, std::size_t& offset);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool isValidUTF8(std::string_view text);

// The text without white space and line breaks at either end, nor any of the ASCII characters in
// extraCharacters.
std::string trimmingWhitespaceAndNewlines(std::string_view text, std::string_view extraCharacters = {});

// A program's output as text: the bytes trimmed as above, or empty when they are not UTF-8.
std::string trimmedUTF8OrEmpty(std::string_view bytes);

// True when the text is empty or holds only white space and line breaks.
bool isBlank(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of the text, in order, as views into it.
std::vector<std::string_view> userPerceivedCharacters(std::string_view text);

// The first count user-perceived characters of the text (the whole text when it has fewer).
std::string characterPrefix(std::string_view text, std::size_t count);

// The longest prefix of whole user-perceived characters whose UTF-8 length is at most maxBytes, so
// the cut never splits a character.
std::string characterPrefixWithinBytes(std::string_view text, std::size_t maxBytes);

// The scalars of UTF-8 text; each byte of an invalid sequence becomes U+FFFD.
std::u32string decodeScalars(std::string_view text);

// The UTF-8 text of scalars; values that are no scalar (surrogates, beyond U+10FFFF) are left out.
std::string encodeScalars(std::u32string_view scalars);

// The words of scalars (split at white space and line breaks, empty pieces dropped) joined with
// separator; empty when there are none.
std::u32string joinedWords(std::u32string_view scalars, char32_t separator);

// The number of Unicode scalars; an invalid byte counts as one.
std::size_t scalarCount(std::string_view text);

// Locale-independent full case mapping.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The text in Normalization Form C, so canonically equivalent texts compare equal byte-wise.
std::string canonicalComposition(std::string_view text);

// Equality of canonically equivalent texts (composed and decomposed forms are equal).
bool canonicallyEquals(std::string_view a, std::string_view b);

// Equality ignoring letter case (full case folding) of canonically equivalent texts.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when any scalar lies in U+4E00...U+9FFF (the CJK unified ideographs).
bool containsCJKUnifiedIdeograph(std::string_view text);

} // namespace zephrin

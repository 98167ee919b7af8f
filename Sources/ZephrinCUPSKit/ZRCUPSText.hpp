// Text helpers of the CUPS client and its safety gate: lengths as UTF-16 code units, control characters,
// valid UTF-8 from CUPS texts, and the order of option keys. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zephrin {

// The number of UTF-16 code units of a UTF-8 text; a byte that is not valid UTF-8 counts as one unit.
std::size_t ZRUTF16Length(std::string_view text);

// True when the text holds a unit below 32 or equal to 127.
bool ZRContainsControlCharacter(std::string_view text);

// True when the text has 1 to maxLength UTF-16 units and no control character.
bool ZRIsSafeText(std::string_view text, std::size_t maxLength);

// The text as valid UTF-8: valid sequences are kept and every other byte is read as Latin-1, the usual
// encoding of PPD files that are not UTF-8. A null pointer gives the empty text.
std::string ZRUTF8Text(const char* text);
std::string ZRUTF8Text(std::string_view text);

// Orders option keys as a file browser orders names: without regard to letter case, digit runs by their
// numeric value; keys equal in that order fall back to byte order so the order is total.
bool ZROptionKeyPrecedes(std::string_view a, std::string_view b);

} // namespace zephrin

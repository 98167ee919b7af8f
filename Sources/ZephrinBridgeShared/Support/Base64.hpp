// Standard base64 (RFC 4648 alphabet, with padding). Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// Bytes as padded standard base64.
std::string base64Encode(std::string_view bytes);

// Decodes padded standard base64; returns none for any other text: a length that is not a multiple
// of four, a character outside the alphabet (white space included), or padding that is misplaced.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace zephrin

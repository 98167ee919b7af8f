// A 128-bit universally unique identifier: random version-4 creation, text forms and parsing.
// A plain value; safe to copy and share.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"

namespace zephrin {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A random version-4 UUID drawn from source; throws what the source throws.
    static UUID random(const RandomSource& source = systemRandomSource());
    // Parses the 36-character hyphenated form in either letter case; none for anything else.
    static std::optional<UUID> parse(std::string_view text);

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string uppercaseString() const;
    // "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"
    std::string lowercaseString() const;

    friend auto operator<=>(const UUID&, const UUID&) = default;
};

} // namespace zephrin

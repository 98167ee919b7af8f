// The rule that turns a phone-supplied device identifier into a safe identifier: ASCII letters,
// digits, ".", "_" and "-", no runs of "-", no boundary characters at either end. Stateless; safe
// from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin::PairingDeviceIdentifierPolicy {

inline constexpr std::string_view allowedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
inline constexpr std::string_view boundaryCharacters = "._-";

// The safe form of value cut to maxLength characters and trimmed again after the cut, so that the
// form of a result is its own form; none when value is absent or nothing usable remains.
std::optional<std::string> normalized(const std::optional<std::string>& value, std::size_t maxLength);

} // namespace zephrin::PairingDeviceIdentifierPolicy

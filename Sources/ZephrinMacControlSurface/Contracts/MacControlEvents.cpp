/*
 * Constructs a log event, passing the message through MacControlErrorSanitizer::sanitize before
 * storing it; the other fields are moved or copied in unchanged.
 */
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"

#include <utility>

#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

namespace zephrin {

MacControlLogEvent::MacControlLogEvent(std::string level, std::string_view message, std::optional<std::string> reasonCode,
                                       MacControlTimePoint occurredAt)
    : level(std::move(level)), message(MacControlErrorSanitizer::sanitize(message)), reasonCode(std::move(reasonCode)),
      occurredAt(occurredAt) {}

} // namespace zephrin

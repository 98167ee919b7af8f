#include "ZephrinBridgeCore/Printer/BridgeSocketEndpoint.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {

// Composed form after lower-casing, so canonically equivalent hosts are equal byte for byte.
BridgeSocketEndpoint::BridgeSocketEndpoint(std::string_view host, std::uint16_t port)
    : host_(canonicalComposition(lowercased(trimmingWhitespaceAndNewlines(host)))), port_(port) {}

} // namespace zephrin

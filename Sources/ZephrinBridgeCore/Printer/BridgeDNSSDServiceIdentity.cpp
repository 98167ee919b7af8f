#include "ZephrinBridgeCore/Printer/BridgeDNSSDServiceIdentity.hpp"

#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {

// Composed form after lower-casing, so canonically equivalent names are equal byte for byte.
BridgeDNSSDServiceIdentity::BridgeDNSSDServiceIdentity(std::string_view name, std::string_view type)
    : name_(canonicalComposition(lowercased(trimmingWhitespaceAndNewlines(name)))),
      type_(canonicalComposition(lowercased(trimmingWhitespaceAndNewlines(type, ".")))) {}

} // namespace zephrin

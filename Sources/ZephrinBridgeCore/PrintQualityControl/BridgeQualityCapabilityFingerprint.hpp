// The fingerprint of one queue's capability snapshot: a ticket hash over its options and controls
// that ignores the order of lists without an order of their own and the snapshot's evidence.
// Pure; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshot.hpp"

#include <string>

namespace zephrin::BridgeQualityCapabilityFingerprint {

// "sha256:" and 64 hexadecimal digits; equal for snapshots that differ only in list order, in the
// order of controls or choices, or in evidence.
std::string make(const PrinterCapabilitySnapshot& from);

} // namespace zephrin::BridgeQualityCapabilityFingerprint

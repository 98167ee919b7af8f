/*
 * Builds the hashes the bridge compares between requests. A BridgeTicketHashInput keeps its fields
 * sorted by key, and ticketHash joins them as key=value text and returns that text's prefixed
 * SHA-256. The two fingerprint helpers wrap the shared SHA-256 and FNV-1a routines.
 */
#include "ZephrinBridgeCore/PrintQualityControl/BridgeTicketHashing.hpp"

#include "ZephrinBridgeShared/Support/Fnv1a.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"

#include <algorithm>

namespace zephrin {

BridgeTicketHashInput::BridgeTicketHashInput(std::vector<BridgeTicketHashField> fields) : fields_(std::move(fields)) {
    // A stable sort keeps fields with equal keys in their given order, so the same input always
    // gives the same hash.
    std::stable_sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
}

BridgeTicketHashInput::BridgeTicketHashInput(const std::map<std::string, std::string>& fields) {
    fields_.reserve(fields.size());
    // No sort is needed here, because std::map already iterates with unique keys in ascending
    // order.
    for (const auto& [key, value] : fields) fields_.push_back({key, value});
}

namespace BridgeTicketHashing {

std::string ticketHash(const BridgeTicketHashInput& input) {
    const std::vector<BridgeTicketHashField>& fields = input.fields();
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes before every field except the first, so fields {a=1, b=2} become
        // "a=1\nb=2" with no trailing line feed.
        if (i > 0) text += '\n';
        text += fields[i].key;
        text += '=';
        text += fields[i].value;
    }
    return sha256Fingerprint(text);
}

std::string sha256Fingerprint(std::string_view bytes) { return "sha256:" + sha256Hex(bytes); }

std::string fnv1aFingerprint(std::string_view bytes) { return fnv1a64Hex(bytes); }

} // namespace BridgeTicketHashing
} // namespace zephrin

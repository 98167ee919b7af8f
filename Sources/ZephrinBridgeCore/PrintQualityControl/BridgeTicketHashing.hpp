// The hashes that the bridge compares across requests: "sha256:" hashes over key=value lines sorted
// by key, and the 64-bit FNV-1a fingerprint of bytes. Pure; safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeTicketHashField {
    std::string key;
    std::string value;

    friend bool operator==(const BridgeTicketHashField&, const BridgeTicketHashField&) = default;
};

// The fields of one hash, always held sorted by key (byte order, which is Unicode scalar order for
// UTF-8); fields with equal keys keep their given order.
class BridgeTicketHashInput {
public:
    explicit BridgeTicketHashInput(std::vector<BridgeTicketHashField> fields);
    explicit BridgeTicketHashInput(const std::map<std::string, std::string>& fields);

    const std::vector<BridgeTicketHashField>& fields() const { return fields_; }

private:
    std::vector<BridgeTicketHashField> fields_;
};

namespace BridgeTicketHashing {

// "sha256:" and the SHA-256 of the lines key=value joined by line feeds (nothing escaped, no final
// line feed; no fields hash the empty text).
std::string ticketHash(const BridgeTicketHashInput& input);

// "sha256:" and the 64 lower-case hexadecimal digits of the bytes' SHA-256.
std::string sha256Fingerprint(std::string_view bytes);

// The 64-bit FNV-1a hash of the bytes as 16 lower-case hexadecimal digits, without prefix.
std::string fnv1aFingerprint(std::string_view bytes);

} // namespace BridgeTicketHashing
} // namespace zephrin

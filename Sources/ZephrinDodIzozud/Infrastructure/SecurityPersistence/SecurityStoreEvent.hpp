// A failure event of the pairing stores (the paired-device file and the helper identity file), and
// the recorder they hand it to. A plain value; a recorder may be called from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace zephrin {

struct SecurityStoreEvent {
    // "keychainOperationFailed" for the device store, "fileReadFailed" for the identity file.
    std::string name;
    // "keychain" or "file".
    std::string category;
    // "warning" or "error".
    std::string severity;
    std::map<std::string, std::string> fields;

    friend bool operator==(const SecurityStoreEvent&, const SecurityStoreEvent&) = default;
};

using SecurityStoreEventRecorder = std::function<void(const SecurityStoreEvent&)>;

// The recorder that discards every event.
inline SecurityStoreEventRecorder noopSecurityStoreEventRecorder() {
    return [](const SecurityStoreEvent&) {};
}

} // namespace zephrin

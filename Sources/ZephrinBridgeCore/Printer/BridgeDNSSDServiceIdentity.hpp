// One DNS-SD service instance: its name and type, normalised when made so that differently written
// forms of the same service compare equal. A plain value; safe to copy and share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zephrin {

class BridgeDNSSDServiceIdentity {
public:
    // The name trimmed of white space and line breaks and lower-cased; the type trimmed of white
    // space, line breaks and "." and lower-cased.
    BridgeDNSSDServiceIdentity(std::string_view name, std::string_view type);

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }

    friend bool operator==(const BridgeDNSSDServiceIdentity&, const BridgeDNSSDServiceIdentity&) = default;

private:
    std::string name_;
    std::string type_;
};

} // namespace zephrin

template <>
struct std::hash<zephrin::BridgeDNSSDServiceIdentity> {
    std::size_t operator()(const zephrin::BridgeDNSSDServiceIdentity& identity) const noexcept {
        const std::size_t name = std::hash<std::string>{}(identity.name());
        return name ^ (std::hash<std::string>{}(identity.type()) + 0x9e3779b97f4a7c15ULL + (name << 6) + (name >> 2));
    }
};

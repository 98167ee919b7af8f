// The two JSON quality profiles of the core resource bundle, and the provider that reads their bytes
// from a bundle folder. The provider holds only a path; it is safe to share across threads.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zephrin {

// A quality profile, named by the base name of its resource file.
enum class PrintQualityProfileResource { driverFamilyMenuDictionary, ticketStrategies };

inline constexpr RawValueTable<PrintQualityProfileResource, 2> printQualityProfileResourceNames{{{
    {PrintQualityProfileResource::driverFamilyMenuDictionary, "driver-family-menu-dictionary"},
    {PrintQualityProfileResource::ticketStrategies, "ticket-strategies"},
}}};

inline std::string_view rawValue(PrintQualityProfileResource resource) {
    return printQualityProfileResourceNames.rawValue(resource);
}

// "Missing PrintQualityProfiles/<name>.json".
std::string missingDescription(PrintQualityProfileResource resource);

// A profile file that the bundle does not hold; what() is the resource's missing description.
class PrintQualityProfileResourceError : public std::runtime_error {
public:
    enum class Code { missing };

    PrintQualityProfileResourceError(Code code, const std::string& description)
        : std::runtime_error(description), code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

// Gives the bytes of a quality profile.
class PrintQualityProfileResourceProviding {
public:
    virtual ~PrintQualityProfileResourceProviding() = default;
    // The profile's bytes; throws PrintQualityProfileResourceError(missing) when there is no such
    // resource, or the read error when it cannot be read.
    virtual std::string data(PrintQualityProfileResource resource) const = 0;
};

// Reads profiles from one resource bundle folder: "PrintQualityProfiles/<name>.json", else "<name>.json".
class BundlePrintQualityProfileResourceProvider final : public PrintQualityProfileResourceProviding {
public:
    static constexpr std::string_view subfolder = "PrintQualityProfiles";

    explicit BundlePrintQualityProfileResourceProvider(std::filesystem::path bundle) : bundle(std::move(bundle)) {}

    // The file's bytes from the subfolder, else from the top level; throws
    // PrintQualityProfileResourceError(missing) when neither exists, BridgeResourceError when unreadable.
    std::string data(PrintQualityProfileResource resource) const override;

    const std::filesystem::path bundle;
};

} // namespace zephrin

// The resource bundle of the print domain core (a folder "ZephrinDodIzozud_ZephrinBridgeCore.bundle"),
// found once per process among the locator's candidates. The shared location is read-only once
// found; safe from any thread.
#pragma once

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// No candidate folder holds the core resource bundle. what() is
// "could not load resource bundle: from <first> or <second> ...".
class BridgeCoreResourceBundleError : public std::runtime_error {
public:
    enum class Code { notFound };

    BridgeCoreResourceBundleError(Code code, const std::vector<std::filesystem::path>& candidates);

    Code code() const { return code_; }

private:
    Code code_;
};

namespace BridgeCoreResourceBundle {

inline constexpr std::string_view bundleName = "ZephrinDodIzozud_ZephrinBridgeCore.bundle";

// Where the bundle may be, in search order: beside the program and beside argument 0, in the
// installed resource folder, in the working directory, then the module's own source resources (the
// fixed location of a build tree).
std::vector<std::filesystem::path> candidateDirectories(const ResourceSearchContext& context);

// The first candidate that is a folder; throws BridgeCoreResourceBundleError naming every candidate
// when none is.
std::filesystem::path locate(const std::vector<std::filesystem::path>& candidates);

// The process's bundle, located on first use; throws BridgeCoreResourceBundleError (and locates again
// on the next call) when it cannot be found.
const std::filesystem::path& shared();

// The process's bundle; when it cannot be found, prints the failure on standard error and ends the
// process with status 1, since no quality profile can then be read.
const std::filesystem::path& sharedOrExit();

} // namespace BridgeCoreResourceBundle
} // namespace zephrin

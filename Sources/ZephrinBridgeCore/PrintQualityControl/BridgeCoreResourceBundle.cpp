#include "ZephrinBridgeCore/PrintQualityControl/BridgeCoreResourceBundle.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// "could not load resource bundle: from " and every candidate, joined with " or ".
std::string notFoundMessage(const std::vector<fs::path>& candidates) {
    std::string message = "could not load resource bundle: from ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) message += " or ";
        message += candidates[i].string();
    }
    return message;
}

} // namespace

BridgeCoreResourceBundleError::BridgeCoreResourceBundleError(Code code, const std::vector<fs::path>& candidates)
    : std::runtime_error(notFoundMessage(candidates)), code_(code) {}

namespace BridgeCoreResourceBundle {

std::vector<fs::path> candidateDirectories(const ResourceSearchContext& context) {
    // The locator adds "<parent of the given path>/Resources", which for this folder is the core
    // module's own source resources.
    return BridgeResourceLocator::candidateDirectories(bundleName, fs::path(__FILE__).parent_path(), context);
}

fs::path locate(const std::vector<fs::path>& candidates) {
    for (const fs::path& folder : candidates) {
        std::error_code error;
        if (fs::is_directory(folder, error)) return folder;
    }
    throw BridgeCoreResourceBundleError(BridgeCoreResourceBundleError::Code::notFound, candidates);
}

const fs::path& shared() {
    static const fs::path bundle = locate(candidateDirectories(ResourceSearchContext::current()));
    return bundle;
}

const fs::path& sharedOrExit() {
    try {
        return shared();
    } catch (const BridgeCoreResourceBundleError& error) {
        std::fprintf(stderr, "%s failed: %s\n", program_invocation_short_name, error.what());
        std::fflush(stderr);
        // Other threads may still be reading process-wide values; skip static destructors.
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace BridgeCoreResourceBundle
} // namespace zephrin

#include "ZephrinBridgeShared/BridgeResourceError.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zephrin {

BridgeResourceError::BridgeResourceError(Code code, std::string fileName, std::string cause)
    : std::runtime_error(fileName + ": " + cause), code_(code) {}

void exitForResourceError(const BridgeResourceError& error) {
    std::fprintf(stderr, "%s failed: %s\n", program_invocation_short_name, error.what());
    std::fflush(stderr);
    // Other threads may still hold the resource singletons; skip static destructors.
    std::_Exit(EXIT_FAILURE);
}

std::string readResourceFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (file) contents << file.rdbuf();
    if (!file || file.bad()) {
        // errno is copied at once, before building the message strings can change it.
        const int error = errno;
        throw BridgeResourceError(BridgeResourceError::Code::unreadable, path.string(),
                                  std::string("cannot be read (") + std::strerror(error) + ")");
    }
    return contents.str();
}

} // namespace zephrin

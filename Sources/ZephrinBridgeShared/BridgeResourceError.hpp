// Failures to find, read or decode a required resource file of the shared library. Such a failure
// stops the program: exitForResourceError prints one line naming the file and the cause.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {

class BridgeResourceError : public std::runtime_error {
public:
    enum class Code { notFound, unreadable, invalid };

    BridgeResourceError(Code code, std::string fileName, std::string cause);

    Code code() const { return code_; }

private:
    Code code_;
};

// Prints "<program> failed: <error>" on standard error and ends the process with status 1.
[[noreturn]] void exitForResourceError(const BridgeResourceError& error);

// Reads a whole file; throws BridgeResourceError(unreadable) naming it when that fails.
std::string readResourceFile(const std::filesystem::path& path);

// Decodes the first file named fileName that exists among candidates with decode(text). Later
// candidates are never consulted, even when that file fails. Throws BridgeResourceError naming the
// file and the cause.
template <class Decode>
auto decodeFirstResource(const std::vector<std::filesystem::path>& candidates, const std::string& fileName, Decode decode) {
    const auto path = BridgeResourceLocator::firstExisting(candidates, fileName);
    if (!path) throw BridgeResourceError(BridgeResourceError::Code::notFound, fileName, "not found in any resource folder");
    const std::string contents = readResourceFile(*path);
    try {
        return decode(contents);
    } catch (const JSONDecodingError& error) {
        throw BridgeResourceError(BridgeResourceError::Code::invalid, path->string(), error.what());
    }
}

// The value of load(), or the end of the program with exitForResourceError.
template <class Load>
auto loadOrExit(Load load) {
    try {
        return load();
    } catch (const BridgeResourceError& error) {
        exitForResourceError(error);
    }
}

} // namespace zephrin

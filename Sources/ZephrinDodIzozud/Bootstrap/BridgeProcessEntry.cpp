#include "ZephrinDodIzozud/Bootstrap/BridgeProcessEntry.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileLoader.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ExceptionText.hpp"
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"
#include "ZephrinDodIzozud/Bootstrap/InfrastructureLogFormatter.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemLocalHelperIdentityStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zephrin::BridgeProcessEntry {
namespace {

// The environment block as a map; an entry without "=" is skipped.
std::map<std::string, std::string> environmentMap(char** environment) {
    std::map<std::string, std::string> variables;
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

// Writes prefix and the description as one line of UTF-8 on standard error (a tool's output inside
// the description keeps its words, its line breaks become spaces) and ends the process at once: the
// service's threads still run, so nothing is torn down.
[[noreturn]] void fail(std::string_view prefix, const std::string& description) {
    std::string line(prefix);
    for (const char c : trimmingWhitespaceAndNewlines(description)) {
        const bool lineBreak = c == '\n' || c == '\r';
        if (!lineBreak) line += c;
        else if (line.back() != ' ') line += ' ';
    }
    writeStandardErrorLine(LogLineText::validUTF8(line));
    std::_Exit(EXIT_FAILURE);
}

// Everything before the start: configuration, resources, queues, helper identifier, service.
std::shared_ptr<BridgePrinterService> makeService(int argc, char** argv, char** environment) {
    const BridgeConfig config = BridgeConfig::load(std::vector<std::string>(argv, argv + argc), environmentMap(environment));
    // A broken installation stops here, before any queue is asked for or any port opened.
    BridgeRuntimeDefaults::shared();
    PrintQualityProfileLoader::loadProcessProfiles();
    std::vector<BridgeQueue> queues = BridgePrinterService::makeQueueResolver()->resolveQueues(config);
    BridgeServiceEnvironment serviceEnvironment = BridgeServiceEnvironment::production();
    // Nothing else runs yet: an identity set aside is told straight on standard output.
    const InfrastructureSupport identitySupport = InfrastructureLogFormatter::lineWritingSupport(
        [write = serviceEnvironment.writeOutputLine](const std::string& line) { write(LogLineText::validUTF8(line)); });
    std::string helperID =
        SystemLocalHelperIdentityStore(SystemLocalHelperIdentityStore::defaultFileURL(serviceEnvironment.directories), identitySupport)
            .loadOrCreateHelperID();
    return BridgePrinterService::make(config, std::move(queues), std::move(helperID), std::move(serviceEnvironment));
}

} // namespace

int run(int argc, char** argv, char** environment) {
    std::shared_ptr<BridgePrinterService> service;
    try {
        service = makeService(argc, argv, environment);
    } catch (...) {
        fail("ZephrinDodIzozud failed: ", currentExceptionDescription());
    }
    try {
        service->start();
    } catch (...) {
        fail("Listener failed: ", currentExceptionDescription());
    }
    service.reset();
    return EXIT_SUCCESS;
}

} // namespace zephrin::BridgeProcessEntry

/*
 * Reads the controlled extensions of a ticket and merges the CUPS option overrides they carry into
 * one sorted name-to-value map. resolve validates each extension and skips or refuses the kinds it
 * does not know. It decodes each override payload with decodeOptionOverrides and rejects an option
 * that two extensions set to different values. Every refusal is a
 * BridgePrintTaskControlledExtensionError whose message starts with a fixed text for its code.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskControlledExtensionAdapter.hpp"

#include <nlohmann/json.hpp>

namespace zephrin {

namespace {

using AppHelperPrintSubmissionContract::ControlledExtension;
namespace Identifier = AppHelperPrintSubmissionContract::ControlledExtensionIdentifier;
using Error = BridgePrintTaskControlledExtensionError;

// Only override extensions of exactly this schema version are recognised; any other version counts
// as an unknown kind.
constexpr std::uint16_t overridesSchemaVersion = 1;

std::string_view description(Error::Code code) {
    switch (code) {
    case Error::Code::conflictingOption: return "Two controlled extensions set one CUPS option to different values: ";
    case Error::Code::unsupportedRequiredExtension: return "A required controlled extension is of a kind this bridge does not know.";
    case Error::Code::invalidPayload: return "The CUPS option overrides are not an object of non-empty texts.";
    }
    // Reached only for a Code value outside the three enumerators.
    return "Controlled extension failure.";
}

bool isOptionOverrides(const ControlledExtension& extension) {
    return extension.namespace_ == Identifier::cupsOptionOverridesNamespace && extension.schemaVersion == overridesSchemaVersion &&
           extension.capabilityID == Identifier::cupsOptionOverridesCapabilityID;
}

} // namespace

// The option name is appended to the description, so only conflictingOption's message ends with a
// name after its colon; the other cases append an empty string.
Error::BridgePrintTaskControlledExtensionError(Code code, std::string optionName)
    : std::runtime_error(std::string(description(code)) + optionName), code_(code), optionName_(std::move(optionName)) {}

Error Error::conflictingOption(std::string optionName) { return Error(Code::conflictingOption, std::move(optionName)); }
Error Error::unsupportedRequiredExtension() { return Error(Code::unsupportedRequiredExtension, {}); }
Error Error::invalidPayload() { return Error(Code::invalidPayload, {}); }

namespace BridgePrintTaskControlledExtensionAdapter {

OptionOverrides resolve(const std::vector<ControlledExtension>& extensions) {
    OptionOverrides overrides;
    for (const ControlledExtension& extension : extensions) {
        // Runs before the kind check, so a malformed extension fails with its own error even when
        // it would be skipped.
        extension.validate();
        if (!isOptionOverrides(extension)) {
            if (extension.required) throw Error::unsupportedRequiredExtension();
            continue;
        }
        // Views the payload bytes as text without copying; the view lives only as long as the
        // extension it points into.
        const std::string_view payload(reinterpret_cast<const char*>(extension.payload.data()), extension.payload.size());
        // The map walks its names in ascending order, so the smallest conflicting name is the one named.
        for (auto& [name, value] : decodeOptionOverrides(payload)) {
            const auto [held, inserted] = overrides.try_emplace(name, value);
            // try_emplace keeps the first value set. For example, one extension setting media to
            // A4 and a later one setting it to A4 again passes, while a later Letter fails naming
            // media.
            if (!inserted && held->second != value) throw Error::conflictingOption(name);
        }
    }
    return overrides;
}

OptionOverrides decodeOptionOverrides(std::string_view payload) {
    nlohmann::json object;
    try {
        // Any parse failure of the JSON library, whatever its kind, surfaces only as
        // invalidPayload.
        object = nlohmann::json::parse(payload);
    } catch (const nlohmann::json::exception&) {
        throw Error::invalidPayload();
    }
    if (!object.is_object()) throw Error::invalidPayload();
    OptionOverrides overrides;
    for (const auto& [name, value] : object.items()) {
        // One bad member refuses the whole payload, so no partial map is ever returned.
        if (name.empty() || !value.is_string() || value.get_ref<const std::string&>().empty()) throw Error::invalidPayload();
        overrides.emplace(name, value.get<std::string>());
    }
    return overrides;
}

} // namespace BridgePrintTaskControlledExtensionAdapter

} // namespace zephrin

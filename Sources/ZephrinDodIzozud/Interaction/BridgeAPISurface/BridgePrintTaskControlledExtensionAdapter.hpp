// Turns the controlled extensions of an execution ticket into CUPS option overrides: the one kind the
// bridge knows (the CUPS option overrides of the contract, schema version 1) gives option names and
// values, any other kind is skipped unless it is required. The values are not judged here: the ticket
// shaping checks them against the queue's driver and the CUPS safety gate. Stateless; safe from any
// thread. Fails with the extension's ContractError or a BridgePrintTaskControlledExtensionError.
#pragma once

#include "ZephrinBridgeShared/Interop/ControlledExtension.hpp"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

class BridgePrintTaskControlledExtensionError : public std::runtime_error {
public:
    enum class Code { conflictingOption, unsupportedRequiredExtension, invalidPayload };

    static BridgePrintTaskControlledExtensionError conflictingOption(std::string optionName);
    static BridgePrintTaskControlledExtensionError unsupportedRequiredExtension();
    static BridgePrintTaskControlledExtensionError invalidPayload();

    Code code() const { return code_; }
    // The option of conflictingOption; empty for the other cases.
    const std::string& optionName() const { return optionName_; }

private:
    BridgePrintTaskControlledExtensionError(Code code, std::string optionName);

    Code code_;
    std::string optionName_;
};

namespace BridgePrintTaskControlledExtensionAdapter {

using OptionOverrides = std::map<std::string, std::string>;

// The overrides of the extensions, in list order; empty without an override extension. Each extension
// is validated first (its ContractError passes on). An option that an earlier extension set to another
// value fails with conflictingOption naming the smallest such option of the extension; an equal value
// is no conflict. A required extension of an unknown kind fails with unsupportedRequiredExtension.
OptionOverrides resolve(const std::vector<AppHelperPrintSubmissionContract::ControlledExtension>& extensions);

// The payload of an override extension: one JSON object whose members are all non-empty texts with
// non-empty names. Anything else fails with invalidPayload.
OptionOverrides decodeOptionOverrides(std::string_view payload);

} // namespace BridgePrintTaskControlledExtensionAdapter

} // namespace zephrin

// The print settings with which a unit is to be printed, with their rules and the semantic digest
// by which the phone app and the bridge prove that they mean the same ticket. The texts are
// interpreted by the bridge's interop routes, not here. A plain value; safe to copy and share
// across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/ControlledExtension.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ExecutionTicket {
    std::string queueReference;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    std::string colorIntent = "color";   // "color" or "monochrome"; "color" when a document has none
    std::int64_t copies = 0;
    std::string orientation;
    bool usesBorderlessMedia = false;
    std::vector<ControlledExtension> controlledExtensions;

    // Checks the six texts (non-empty, at most 128 characters), the color intent, copies (1 to 99),
    // that no two extensions share namespace, schema version and capability ID, and each extension
    // in order; throws ContractError::invalidPayload at the first fault.
    void validate() const;

    // The compact JSON that the digest covers: keys sorted, no white space, "/" written as "\/".
    std::string semanticJSON() const;
    // The SHA-256 of semanticJSON() as 64 lower-case hexadecimal digits.
    std::string semanticDigest() const;

    nlohmann::ordered_json toJSON() const;
    // A missing or null "colorIntent" reads as "color", a missing or null "controlledExtensions" as
    // none. Throws JSONDecodingError when another key is missing or null or a value is mistyped.
    static ExecutionTicket fromJSON(const nlohmann::json& object);

    auto fields() const {
        return std::tie(queueReference, paperSize, paperType, printQuality, colorIntent, copies, orientation,
                        usesBorderlessMedia, controlledExtensions);
    }
    friend bool operator==(const ExecutionTicket& a, const ExecutionTicket& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ExecutionTicket>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ExecutionTicket> {};

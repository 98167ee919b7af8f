// The one error of the print-task interop contract: a case and, for three of the cases, a payload.
// It carries no message text; what() names the case and payload for diagnostics only. A plain
// value; safe to copy and share across threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace zephrin::AppHelperPrintSubmissionContract {

class ContractError : public std::exception {
public:
    enum class Code {
        unsupportedSchema,          // payload: the schema version found
        missingRequiredCapability,  // payload: the capability name
        invalidIdentifier,          // payload: the field's snake_case name, or "hello"
        unsupportedProtocol,
        invalidLimit,
        invalidPayload,
    };

    static ContractError unsupportedSchema(std::int64_t schemaVersion);
    static ContractError missingRequiredCapability(std::string capability);
    static ContractError invalidIdentifier(std::string field);
    static ContractError unsupportedProtocol();
    static ContractError invalidLimit();
    static ContractError invalidPayload();

    Code code() const { return code_; }
    // The schema version of unsupportedSchema; 0 for every other case.
    std::int64_t schemaVersion() const { return schemaVersion_; }
    // The capability of missingRequiredCapability or the field of invalidIdentifier; empty otherwise.
    const std::string& name() const { return name_; }

    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const ContractError& a, const ContractError& b) {
        return a.code_ == b.code_ && a.schemaVersion_ == b.schemaVersion_ && a.name_ == b.name_;
    }

private:
    ContractError(Code code, std::int64_t schemaVersion, std::string name);

    Code code_;
    std::int64_t schemaVersion_;
    std::string name_;
    std::string description_;
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ContractError> {
    std::size_t operator()(const zephrin::AppHelperPrintSubmissionContract::ContractError& error) const noexcept {
        const std::size_t code = static_cast<std::size_t>(error.code());
        return code ^ (std::hash<std::int64_t>{}(error.schemaVersion()) << 1) ^ (std::hash<std::string>{}(error.name()) << 2);
    }
};

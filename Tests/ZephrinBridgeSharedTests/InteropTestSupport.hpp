// Small helpers shared by the interop contract's tests: a sound identity and ticket to vary, the
// error a call throws, and readable printing of contract errors.
#pragma once

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace zephrin::AppHelperPrintSubmissionContract {

inline void PrintTo(const ContractError& error, std::ostream* out) { *out << error.what(); }

namespace testing {

inline UnitIdentity sampleIdentity() {
    return UnitIdentity{"op-1", "sub-1", "attempt-1", "unit-1", "idem-1"};
}

inline ExecutionTicket sampleTicket() {
    return ExecutionTicket{"Office/Photo", "iso_a4_210x297mm", "photo", "high", "color", 2, "portrait", true, {}};
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The ContractError that call throws; none when it returns normally. Other exceptions pass.
template <class Call>
std::optional<ContractError> contractErrorOf(Call&& call) {
    try {
        call();
    } catch (const ContractError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace testing
} // namespace zephrin::AppHelperPrintSubmissionContract

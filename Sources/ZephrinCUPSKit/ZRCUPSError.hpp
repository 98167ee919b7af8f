// The failure of a CUPS client or safety gate call: domain "ZephrinCUPSKitErrorDomain", a code 1 to 14,
// an English description and an info map with "reason_code" and call-specific keys. A plain value;
// safe to copy across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

inline constexpr std::string_view ZRCUPSKitErrorDomain = "ZephrinCUPSKitErrorDomain";

enum class ZRCUPSErrorCode : int {
    invalidQueue = 1,
    invalidJobID = 2,
    invalidCopies = 3,
    unsafeOption = 4,
    cupsConnectionFailed = 5,
    cupsRequestFailed = 6,
    cupsInvalidResponse = 7,
    invalidFile = 8,
    physicalPrintNotAllowed = 9,
    unsafeJob = 10,
    queueModificationNotAllowed = 11,
    invalidDeviceURI = 12,
    invalidPPD = 13,
    rateLimited = 14,
};

// The "reason_code" text of a code, such as "invalid-queue".
std::string_view ZRCUPSReasonCode(ZRCUPSErrorCode code);

class ZRCUPSError : public std::runtime_error {
public:
    // Requires: extraInfo is a JSON object (or null for none).
    ZRCUPSError(ZRCUPSErrorCode code, const std::string& description, nlohmann::json extraInfo = nullptr);

    std::string_view domain() const { return ZRCUPSKitErrorDomain; }
    ZRCUPSErrorCode code() const { return code_; }
    int codeValue() const { return static_cast<int>(code_); }
    std::string_view reasonCode() const { return ZRCUPSReasonCode(code_); }
    std::string description() const { return what(); }
    // "reason_code" and the extra keys of the failure.
    const nlohmann::json& userInfo() const { return userInfo_; }

private:
    ZRCUPSErrorCode code_;
    nlohmann::json userInfo_;
};

// A safety-gate error with the given code, description and extra info keys.
ZRCUPSError ZRCUPSSafetyError(ZRCUPSErrorCode code, const std::string& description, nlohmann::json extraInfo = nullptr);

// A print-file error (code 8, "invalid-file").
ZRCUPSError ZRCUPSFileError(const std::string& description, nlohmann::json extraInfo = nullptr);

} // namespace zephrin

// The ways local discovery fails, each with its reason code, and the mapper from any error to the
// reason code that events and audit records carry. Plain values; safe to copy and share.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

class LocalDiscoveryError : public std::runtime_error {
public:
    enum class Code { invalidAdvertisement, txtRecordRejected, netServicePublishFailed };

    // The request cannot be advertised; reason says why ("helper id is required", ...).
    static LocalDiscoveryError invalidAdvertisement(std::string reason);
    // The TXT record of the service named serviceName cannot be encoded.
    static LocalDiscoveryError txtRecordRejected(std::string serviceName);
    // The service named serviceName was not published, with the platform's error code when known.
    static LocalDiscoveryError netServicePublishFailed(std::string serviceName, std::optional<int> errorCode);

    Code code() const { return code_; }
    // The payload text: the reason of invalidAdvertisement, else the service name.
    const std::string& detail() const { return detail_; }
    const std::optional<int>& errorCode() const { return errorCode_; }

    // The reason code of a case: "invalid-advertisement", "txt-record-rejected" or "net-service-publish-failed".
    static std::string_view reasonCode(Code code);
    std::string_view reasonCode() const { return reasonCode(code_); }

    friend bool operator==(const LocalDiscoveryError& a, const LocalDiscoveryError& b) {
        return a.code_ == b.code_ && a.detail_ == b.detail_ && a.errorCode_ == b.errorCode_;
    }

private:
    LocalDiscoveryError(Code code, std::string detail, std::optional<int> errorCode, const std::string& description);

    Code code_;
    std::string detail_;
    std::optional<int> errorCode_;
};

struct LocalDiscoveryErrorCodeMapper {
    // The reason code of a LocalDiscoveryError; "publication-failed" for every other error (and for none).
    std::string_view reasonCode(const std::exception_ptr& error) const;
};

} // namespace zephrin

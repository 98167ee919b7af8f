// The description of an uploaded unit's artifact (a PDF), carried beside the body in the upload
// request's header and kept in the bridge's upload custody record. Equality decides whether an
// upload under a known identity is a repeat. A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

// The only media type the contract admits for an artifact.
inline constexpr std::string_view pdfMediaType = "application/pdf";

struct UploadUnitMetadata {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string artifactDigest;        // SHA-256 of the body in hexadecimal; 1 to 256 characters
    std::int64_t artifactByteCount = 0;   // at least 1
    std::string mediaType;             // exactly "application/pdf"
    ExecutionTicket ticket;

    // Checks the identity, the ticket, the schema version, the digest, the byte count and the media
    // type, in that order; throws the identity's or the ticket's ContractError unchanged, and
    // ContractError::invalidPayload for the rest.
    void validate() const;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static UploadUnitMetadata fromJSON(const nlohmann::json& object);
    static UploadUnitMetadata decode(std::string_view json);

    // The value of the upload-metadata header: standard base64 of encode().
    std::string headerValue() const;
    // Reads a header value; throws JSONDecodingError when it is not padded base64 or its content
    // does not decode.
    static UploadUnitMetadata fromHeaderValue(std::string_view value);

    auto fields() const { return std::tie(schemaVersion, identity, artifactDigest, artifactByteCount, mediaType, ticket); }
    friend bool operator==(const UploadUnitMetadata& a, const UploadUnitMetadata& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::UploadUnitMetadata>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::UploadUnitMetadata> {};

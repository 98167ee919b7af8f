/*
 * Pins the wire-level strings and numbers in BridgeAPIConstants that the bridge and its clients
 * must agree on: paths, query names, headers, content types, payload keys and HTTP statuses. The
 * other tests check structural rules rather than single values. They cover the order of the
 * capability list, the exact set of truthy query values, and that request headers share one
 * lowercase prefix and never repeat. They also check that PWG response headers share a mixed-case
 * prefix, and that error codes read back only from their exact raw value.
 */
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zephrin {
namespace {
namespace C = BridgeAPIConstants;

// Each pair is (constant, expected text) for values where a typo would still compile and run but
// would break interop with the other side.
TEST(BridgeAPIConstantsTest, ValuesWhereAMistakeWouldBeSilent) {
    // Some expectations are other constants rather than literals: the quality payload keys for
    // borderless media and paper orientation must stay the same strings as the matching quality
    // query names.
    const std::vector<std::pair<std::string_view, std::string_view>> table{
        {C::Capability::localHelperV1.back(), "pairing_token"},
        {C::Path::health, "/health"},
        {C::Path::legacySubmit, "/submit"},
        {C::Path::printTaskProtocolUpload, "/interop/print-task/v1/upload"},
        {C::LocalControlPath::pairingRemoveAllDevices, "/local-control/pairing/devices/remove-all"},
        {C::LocalControlPath::refreshPrinterCapability, "/local-control/printers/capability/refresh"},
        {C::Query::jobID, "jobID"},
        {C::Query::includeOptions, "include_options"},
        {C::Query::loadDevices, "load_devices"},
        {C::Header::bridgeToken, "x-zephrin-bridge-token"},
        {C::Header::requiresPhysicalPageScaling, "x-zephrin-requires-physical-page-scaling"},
        {C::Header::cupsOptionOverrides, "x-zephrin-cups-option-overrides"},
        {C::Multipart::boundaryPrefix, "boundary="},
        {C::Multipart::pagePartPrefix, "page-"},
        {C::ContentType::pwgRaster, "image/pwg-raster"},
        {C::PWGHeader::responseBytesPerLine, "X-Zephrin-PWG-Bytes-Per-Line"},
        {C::PWGValue::colorSpaceSRGB, "sRGB"},
        {C::QualityPayload::pqsStrategyID, "pqs_strategy_id"},
        {C::QualityPayload::usesBorderlessMedia, C::QualityQuery::usesBorderlessMedia},
        {C::QualityPayload::paperOrientation, C::QualityQuery::paperOrientation},
        {C::QualityQuery::useBorderless, "use_borderless"},
        {C::QualityQueryDefault::fitMode, "fill"},
        {C::QualityQueryDefault::paperOrientation, "auto"},
        {C::ResponsePayload::jobID, "jobID"},
        {C::ResponsePayload::lastPrintedAt, "last_printed_at"},
        {C::ResponseValue::tokenAuth, "token"},
        {C::TicketValueKey::expertOptionPrefix, "expert_option."},
        {C::CUPSPayload::jobID, "job-id"},
        {C::CUPSPayload::idempotentReuse, "idempotent-reuse"},
        {C::CUPSPayloadValue::validateJobOperation, "Validate-Job"},
        {C::BonjourTXT::type, "ty"},
        {C::SchemaVersion::statusV2, "2"},
        {C::HelperPlatform::macOS, "macos"},
    };
    // The structured binding compares each constant with its expected value, and each mismatch
    // fails on its own.
    for (const auto& [actual, expected] : table) EXPECT_EQ(actual, expected);
    // The HTTP statuses are plain integers, so they are compared outside the string table.
    EXPECT_EQ(C::HTTPStatus::gone, 410);
    EXPECT_EQ(C::HTTPStatus::unprocessableContent, 422);
    EXPECT_EQ(C::HTTPStatus::serviceUnavailable, 503);
}

// The list holds seven names, with pairing_token last, which agrees with the localHelperV1.back()
// row in the table above.
TEST(BridgeAPIConstantsTest, HealthCapabilitiesListPairingLast) {
    const std::vector<std::string_view> expected{"quality_capability", "resolve_ticket", "submit_images", "jobs_status",
                                                 "jobs_cancel", "diagnostics", "pairing_token"};
    // The constant range is copied into a vector so a single comparison checks order, length and
    // contents together.
    EXPECT_EQ(std::vector<std::string_view>(C::Capability::localHelperV1.begin(), C::Capability::localHelperV1.end()), expected);
}

// Matching is exact: there is no case folding ("TRUE"), no trimming (" on") and no short form
// ("y"), and the empty string is not truthy.
TEST(BridgeAPIConstantsTest, TruthyQueryValuesAreExactlyFourLowerCaseWords) {
    EXPECT_EQ(C::Flag::truthyQueryValues.size(), 4u);
    // Each of the four accepted spellings is lowercase; together with the size check above, this
    // leaves no room for a fifth value.
    for (const std::string_view value : {"1", "true", "yes", "on"}) EXPECT_TRUE(C::Flag::isTruthyQueryValue(value));
    for (const std::string_view value : {"TRUE", "2", "y", "", " on"}) EXPECT_FALSE(C::Flag::isTruthyQueryValue(value));
}

// Request headers use the lowercase prefix "x-zephrin-", while the PWG response headers use
// "X-Zephrin-PWG-". Both forms are asserted, so a change to either one is caught.
TEST(BridgeAPIConstantsTest, CustomHeadersCarryTheirPrefixes) {
    const std::vector<std::string_view> requestHeaders{
        C::Header::bridgeToken, C::Header::pairingCode, C::Header::clientDeviceID, C::Header::clientDeviceName,
        C::Header::printerID, C::Header::queue, C::Header::dryRun, C::Header::submissionID, C::Header::requestID,
        C::Header::jobName, C::Header::copies, C::Header::paperSize, C::Header::paperType, C::Header::printQuality,
        C::Header::useBorderless, C::Header::requiresPhysicalPageScaling, C::Header::contentPlacement,
        C::Header::configVersion, C::Header::validationSubmissionID, C::Header::validationID,
        C::Header::requestedTicketHash, C::Header::resolvedTicketHash, C::Header::bundleID,
        C::Header::manifestFingerprint, C::Header::estimatedPages, C::Header::payloadBytes,
        C::Header::payloadFingerprint, C::Header::photoCount, C::Header::cupsOptionOverrides, C::Header::pageIndex,
        C::Header::pageFingerprint, C::Header::documentFormat, C::PWGHeader::requestDPI,
        C::PWGHeader::requestOrientation, C::PWGHeader::requestScaling, C::PWGHeader::requestMediaType,
        C::PWGHeader::requestMarginTopMM, C::PWGHeader::requestMarginRightMM, C::PWGHeader::requestMarginBottomMM,
        C::PWGHeader::requestMarginLeftMM};
    // set::insert returns false in .second for an equal value already present, which flags any two
    // constants that share a header name.
    std::set<std::string_view> unique;
    for (const std::string_view header : requestHeaders) {
        EXPECT_TRUE(header.starts_with("x-zephrin-")) << header;
        EXPECT_TRUE(unique.insert(header).second) << header;
    }
    // The response headers are only checked for their prefix, not for uniqueness.
    for (const std::string_view header :
         {C::PWGHeader::responseBytesPerLine, C::PWGHeader::responseColorSpace, C::PWGHeader::responseDPI,
          C::PWGHeader::responseHeight, C::PWGHeader::responseMediaType, C::PWGHeader::responseOrientation,
          C::PWGHeader::responsePaperSize, C::PWGHeader::responseScaling, C::PWGHeader::responseWidth})
        EXPECT_TRUE(header.starts_with("X-Zephrin-PWG-")) << header;
}

// There are twenty codes, from unauthorized first to unknown last, and each maps to a distinct raw
// value that parses back to the same code.
TEST(BridgeAPIConstantsTest, ErrorCodesReadBackOnlyFromTheirExactRawValue) {
    EXPECT_EQ(C::allErrorCodes.size(), 20u);
    EXPECT_EQ(C::allErrorCodes.front(), C::ErrorCode::unauthorized);
    EXPECT_EQ(C::allErrorCodes.back(), C::ErrorCode::unknown);
    std::set<std::string_view> raw;
    for (const C::ErrorCode code : C::allErrorCodes) {
        EXPECT_EQ(C::errorCodeFromRawValue(C::rawValue(code)), code);
        EXPECT_TRUE(raw.insert(C::rawValue(code)).second);
    }
    // "unknown" is itself a raw value that parses to ErrorCode::unknown, so text that matches no
    // code gives nullopt rather than unknown.
    EXPECT_EQ(C::errorCodeFromRawValue("unknown"), C::ErrorCode::unknown);
    // Raw values are hyphenated lowercase words, which is why the underscore and uppercase
    // spellings below are rejected.
    EXPECT_EQ(C::rawValue(C::ErrorCode::responseSerializationFailed), "response-serialization-failed");
    // Different case, a leading space, underscores and empty text each give no code at all.
    for (const std::string_view text : {"Unknown", " unknown", "request_too_large", "REQUEST-TOO-LARGE", ""})
        EXPECT_FALSE(C::errorCodeFromRawValue(text).has_value()) << text;
}

} // namespace
} // namespace zephrin

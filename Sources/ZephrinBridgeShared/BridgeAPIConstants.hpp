// The one definition of the bridge HTTP API's vocabulary, shared by all four programs: methods, flags,
// versions, capabilities, status codes, paths, query keys, headers, multipart names, media types, the
// raster route's headers, payload keys and values, the error codes and the Bonjour TXT keys.
// Every constant is immutable; safe to read from any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin::BridgeAPIConstants {

namespace Method {
// HTTP method names are case-sensitive by the standard, so these keep their upper-case spelling.
inline constexpr std::string_view get = "GET";
inline constexpr std::string_view post = "POST";
} // namespace Method

namespace Flag {
// "1" is also the first truthy query value, so a flag written as enabled reads back as true
// through isTruthyQueryValue. "0" is not listed and reads as false, as does every other text.
inline constexpr std::string_view enabled = "1";
inline constexpr std::string_view disabled = "0";
// Query values read as true, after the caller lower-cases (and for the borderless keys trims) them.
inline constexpr std::array<std::string_view, 4> truthyQueryValues{"1", "true", "yes", "on"};
// True when value is one of truthyQueryValues exactly; the caller lower-cases first.
constexpr bool isTruthyQueryValue(std::string_view value) {
    // A linear scan over the four values with exact, case-sensitive comparison. "on" gives true,
    // but "On" or " on" only do so after the caller has lower-cased or trimmed them. An empty
    // value matches nothing and gives false.
    for (const std::string_view truthy : truthyQueryValues)
        if (truthy == value) return true;
    return false;
}
} // namespace Flag

namespace SchemaVersion {
// Versions are kept as text, and string_view equality against them is exact, so "2" and "2.0" are
// different values.
inline constexpr std::string_view statusV2 = "2";
} // namespace SchemaVersion

namespace ProtocolVersion {
inline constexpr std::string_view v1 = "1";
} // namespace ProtocolVersion

namespace HelperPlatform {
// Platform names are all lower case, so "macos" does not follow the platform's usual
// capitalisation.
inline constexpr std::string_view macOS = "macos";
inline constexpr std::string_view windows = "windows";
} // namespace HelperPlatform

namespace Capability {
// Capability names in snake_case. All seven appear in localHelperV1 below, so a new capability
// also needs a place in that array and its size raised.
inline constexpr std::string_view pairingToken = "pairing_token";
inline constexpr std::string_view qualityCapability = "quality_capability";
inline constexpr std::string_view resolveTicket = "resolve_ticket";
inline constexpr std::string_view submitImages = "submit_images";
inline constexpr std::string_view jobsStatus = "jobs_status";
inline constexpr std::string_view jobsCancel = "jobs_cancel";
inline constexpr std::string_view diagnostics = "diagnostics";
// The capability list of the health reply, in this order: pairing comes last.
inline constexpr std::array<std::string_view, 7> localHelperV1{
    qualityCapability, resolveTicket, submitImages, jobsStatus, jobsCancel, diagnostics, pairingToken};
} // namespace Capability

namespace HTTPStatus {
// Standard HTTP status codes named by meaning. They are not in numeric order, since 413 and 415
// follow 429.
inline constexpr int ok = 200;
inline constexpr int badRequest = 400;
inline constexpr int unauthorized = 401;
inline constexpr int forbidden = 403;
inline constexpr int notFound = 404;
// 410 Gone: the resource existed but is no longer available, unlike 404 for one that is not known.
inline constexpr int gone = 410;
inline constexpr int tooManyRequests = 429;
inline constexpr int payloadTooLarge = 413;
inline constexpr int unsupportedMediaType = 415;
// 422 Unprocessable Content: the request can be read, but its content fails a rule. This differs
// from 400, where the request itself is malformed.
inline constexpr int unprocessableContent = 422;
inline constexpr int internalServerError = 500;
// 503 Service Unavailable marks a temporary condition, unlike 500 for an unexpected failure.
inline constexpr int serviceUnavailable = 503;
} // namespace HTTPStatus

namespace Path {
// Every path begins with "/". Only printersPrefix also ends with one.
inline constexpr std::string_view health = "/health";
inline constexpr std::string_view pairingToken = "/pairing/token";
inline constexpr std::string_view diagnostics = "/diagnostics";
inline constexpr std::string_view qualityCapability = "/quality-capability";
// Ends in "/" because it is a prefix, not a whole path: more text follows it directly in a request
// path.
inline constexpr std::string_view printersPrefix = "/printers/";
inline constexpr std::string_view jobsStatus = "/jobs/status";
inline constexpr std::string_view jobsCancel = "/jobs/cancel";
inline constexpr std::string_view renderPWGRaster = "/render/pwg-raster";
inline constexpr std::string_view resolveTicket = "/resolve-ticket";
inline constexpr std::string_view submitImages = "/submit/images";
// "/submit" is itself a prefix of "/submit/images", so only an exact comparison tells the two
// routes apart.
inline constexpr std::string_view legacySubmit = "/submit";
// The print-task routes share the "/interop/print-task/v1/" prefix. The version sits in the path,
// so a later version would need new paths rather than a change to these.
inline constexpr std::string_view printTaskProtocolHello = "/interop/print-task/v1/hello";
inline constexpr std::string_view printTaskProtocolValidate = "/interop/print-task/v1/validate";
inline constexpr std::string_view printTaskProtocolUpload = "/interop/print-task/v1/upload";
inline constexpr std::string_view printTaskProtocolSubmit = "/interop/print-task/v1/submit";
inline constexpr std::string_view printTaskProtocolStatus = "/interop/print-task/v1/status";
inline constexpr std::string_view printTaskProtocolCancel = "/interop/print-task/v1/cancel";
} // namespace Path

// Routes that loopback clients may call without a token.
namespace LocalControlPath {
// Every local-control path starts with "/local-control/".
inline constexpr std::string_view printers = "/local-control/printers";
// This path begins with the text of printers, and refreshPrinterCapability begins with it plus
// "/". A prefix test on printers would therefore also catch both of these.
inline constexpr std::string_view refreshPrinters = "/local-control/printers/refresh";
inline constexpr std::string_view refreshPrinterCapability = "/local-control/printers/capability/refresh";
inline constexpr std::string_view pairingStatus = "/local-control/pairing/status";
inline constexpr std::string_view pairingRefreshCode = "/local-control/pairing/refresh-code";
inline constexpr std::string_view pairingEnable = "/local-control/pairing/enable";
inline constexpr std::string_view pairingDisable = "/local-control/pairing/disable";
inline constexpr std::string_view pairingRemoveDevice = "/local-control/pairing/devices/remove";
// The text of pairingRemoveDevice is a prefix of this one, so the two are only distinct under
// exact comparison.
inline constexpr std::string_view pairingRemoveAllDevices = "/local-control/pairing/devices/remove-all";
} // namespace LocalControlPath

namespace Query {
// Query keys are case-sensitive texts. jobID is camelCase while the others are snake_case, and the
// same identifier is spelled "jobID" in ResponsePayload and "job-id" in CUPSPayload.
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view jobID = "jobID";
inline constexpr std::string_view deviceID = "deviceID";
inline constexpr std::string_view refresh = "refresh";
inline constexpr std::string_view includeOptions = "include_options";
inline constexpr std::string_view loadDevices = "load_devices";
} // namespace Query

// Request header names, lower case: the HTTP server lower-cases every name before lookup.
namespace Header {
// Every name here must stay lower case: a mixed-case entry would never equal a request name once
// the server has lower-cased it.
inline constexpr std::string_view contentType = "content-type";
inline constexpr std::string_view contentLength = "content-length";
// Every custom header here shares the "x-zephrin-" prefix, as do the raster request headers in
// PWGHeader.
inline constexpr std::string_view bridgeToken = "x-zephrin-bridge-token";
inline constexpr std::string_view pairingCode = "x-zephrin-pairing-code";
inline constexpr std::string_view clientDeviceID = "x-zephrin-client-device-id";
inline constexpr std::string_view clientDeviceName = "x-zephrin-client-device-name";
inline constexpr std::string_view printerID = "x-zephrin-printer-id";
inline constexpr std::string_view queue = "x-zephrin-queue";
inline constexpr std::string_view dryRun = "x-zephrin-dry-run";
inline constexpr std::string_view submissionID = "x-zephrin-submission-id";
inline constexpr std::string_view requestID = "x-zephrin-request-id";
inline constexpr std::string_view jobName = "x-zephrin-job-name";
inline constexpr std::string_view copies = "x-zephrin-copies";
inline constexpr std::string_view paperSize = "x-zephrin-paper-size";
inline constexpr std::string_view paperType = "x-zephrin-paper-type";
inline constexpr std::string_view printQuality = "x-zephrin-print-quality";
inline constexpr std::string_view useBorderless = "x-zephrin-use-borderless";
inline constexpr std::string_view requiresPhysicalPageScaling = "x-zephrin-requires-physical-page-scaling";
inline constexpr std::string_view contentPlacement = "x-zephrin-content-placement";
inline constexpr std::string_view configVersion = "x-zephrin-config-version";
inline constexpr std::string_view validationSubmissionID = "x-zephrin-validation-submission-id";
inline constexpr std::string_view validationID = "x-zephrin-validation-id";
// The requested and resolved ticket hashes travel under these header names, and in replies under
// the snake_case keys of the same meaning in ResponsePayload.
inline constexpr std::string_view requestedTicketHash = "x-zephrin-requested-ticket-hash";
inline constexpr std::string_view resolvedTicketHash = "x-zephrin-resolved-ticket-hash";
inline constexpr std::string_view bundleID = "x-zephrin-bundle-id";
inline constexpr std::string_view manifestFingerprint = "x-zephrin-manifest-fingerprint";
inline constexpr std::string_view estimatedPages = "x-zephrin-estimated-pages";
inline constexpr std::string_view payloadBytes = "x-zephrin-payload-bytes";
inline constexpr std::string_view payloadFingerprint = "x-zephrin-payload-fingerprint";
inline constexpr std::string_view photoCount = "x-zephrin-photo-count";
inline constexpr std::string_view cupsOptionOverrides = "x-zephrin-cups-option-overrides";
inline constexpr std::string_view pageIndex = "x-zephrin-page-index";
inline constexpr std::string_view pageFingerprint = "x-zephrin-page-fingerprint";
inline constexpr std::string_view documentFormat = "x-zephrin-document-format";
} // namespace Header

namespace Multipart {
// The media type of a multipart upload. boundaryPrefix includes the "=", so the boundary text
// starts right after it: in "multipart/form-data; boundary=xyz", the text after the prefix is
// "xyz".
inline constexpr std::string_view formDataContentType = "multipart/form-data";
inline constexpr std::string_view boundaryPrefix = "boundary=";
// Parts are told apart by the "name" parameter of their Content-Disposition header. "manifest" is
// a whole name, while "page-" is a prefix that more text follows.
inline constexpr std::string_view manifestPartName = "manifest";
inline constexpr std::string_view pagePartPrefix = "page-";
// Lower case, like the request header names in Header.
inline constexpr std::string_view contentDispositionHeader = "content-disposition";
inline constexpr std::string_view dispositionNameKey = "name";
} // namespace Multipart

namespace ContentType {
// Media types in lower case. octetStream is the generic type for binary data that has no more
// specific type.
inline constexpr std::string_view imageJPEG = "image/jpeg";
inline constexpr std::string_view applicationPDF = "application/pdf";
inline constexpr std::string_view imagePNG = "image/png";
inline constexpr std::string_view octetStream = "application/octet-stream";
inline constexpr std::string_view pwgRaster = "image/pwg-raster";
} // namespace ContentType

// The raster route: request headers, and response headers in the mixed case they are written in.
namespace PWGHeader {
// Request headers are lower case, like those in Header. Response headers keep the mixed case they
// are written in. HTTP header names are case-insensitive, so a client should not rely on that
// case.
inline constexpr std::string_view requestDPI = "x-zephrin-dpi";
inline constexpr std::string_view requestOrientation = "x-zephrin-orientation";
inline constexpr std::string_view requestScaling = "x-zephrin-scaling";
inline constexpr std::string_view requestMediaType = "x-zephrin-media-type";
inline constexpr std::string_view requestMarginTopMM = "x-zephrin-margin-top-mm";
inline constexpr std::string_view requestMarginRightMM = "x-zephrin-margin-right-mm";
inline constexpr std::string_view requestMarginBottomMM = "x-zephrin-margin-bottom-mm";
inline constexpr std::string_view requestMarginLeftMM = "x-zephrin-margin-left-mm";
inline constexpr std::string_view responseBytesPerLine = "X-Zephrin-PWG-Bytes-Per-Line";
inline constexpr std::string_view responseColorSpace = "X-Zephrin-PWG-Color-Space";
inline constexpr std::string_view responseDPI = "X-Zephrin-PWG-DPI";
inline constexpr std::string_view responseHeight = "X-Zephrin-PWG-Height";
inline constexpr std::string_view responseMediaType = "X-Zephrin-PWG-Media-Type";
inline constexpr std::string_view responseOrientation = "X-Zephrin-PWG-Orientation";
inline constexpr std::string_view responsePaperSize = "X-Zephrin-PWG-Paper-Size";
inline constexpr std::string_view responseScaling = "X-Zephrin-PWG-Scaling";
inline constexpr std::string_view responseWidth = "X-Zephrin-PWG-Width";
} // namespace PWGHeader

namespace PWGValue {
// A mixed-case value, so an exact comparison must use "sRGB" as written.
inline constexpr std::string_view colorSpaceSRGB = "sRGB";
} // namespace PWGValue

// JSON keys of the capability document and of the applied ticket.
namespace QualityPayload {
// JSON keys are case-sensitive. message, queue, display_name, model_name, expires_at, paper_size,
// paper_type and print_quality have the same texts in ResponsePayload, but they are separate
// constants, so renaming one does not change the other.
inline constexpr std::string_view message = "message";
inline constexpr std::string_view schemaVersion = "schema_version";
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view displayName = "display_name";
inline constexpr std::string_view modelName = "model_name";
inline constexpr std::string_view generatedAt = "generated_at";
inline constexpr std::string_view expiresAt = "expires_at";
inline constexpr std::string_view cacheStatus = "cache_status";
inline constexpr std::string_view capability = "capability";
inline constexpr std::string_view controlsSchema = "controls_schema";
inline constexpr std::string_view evidence = "evidence";
inline constexpr std::string_view intent = "intent";
inline constexpr std::string_view recommendedOptions = "recommended_options";
inline constexpr std::string_view recommendedDisplayValues = "recommended_display_values";
inline constexpr std::string_view expertControls = "expert_controls";
inline constexpr std::string_view resolvedTicket = "resolved_ticket";
inline constexpr std::string_view mappingSource = "mapping_source";
// appliedBorderless and requestedBorderless further down are two separate keys, and so are
// uses_borderless_media and both of them.
inline constexpr std::string_view appliedBorderless = "applied_borderless";
inline constexpr std::string_view fallbackReason = "fallback_reason";
// strategy_id and pqs_strategy_id further down are distinct keys.
inline constexpr std::string_view strategyID = "strategy_id";
inline constexpr std::string_view borderlessScalingFactor = "borderless_scaling_factor";
inline constexpr std::string_view paperSize = "paper_size";
inline constexpr std::string_view paperType = "paper_type";
inline constexpr std::string_view printQuality = "print_quality";
inline constexpr std::string_view usesBorderlessMedia = "uses_borderless_media";
inline constexpr std::string_view fitMode = "fit_mode";
inline constexpr std::string_view paperOrientation = "paper_orientation";
inline constexpr std::string_view source = "source";
inline constexpr std::string_view hasDriverOptions = "has_driver_options";
inline constexpr std::string_view detectedOptions = "detected_options";
inline constexpr std::string_view privateFamilies = "private_families";
inline constexpr std::string_view matchedDictionaries = "matched_dictionaries";
inline constexpr std::string_view optionCount = "option_count";
inline constexpr std::string_view controlIDs = "control_ids";
inline constexpr std::string_view options = "options";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view defaultValue = "default_value";
inline constexpr std::string_view values = "values";
inline constexpr std::string_view valueDisplayNames = "value_display_names";
inline constexpr std::string_view displayLocale = "display_locale";
inline constexpr std::string_view valueDisplayLocales = "value_display_locales";
inline constexpr std::string_view controls = "controls";
inline constexpr std::string_view id = "id";
inline constexpr std::string_view label = "label";
inline constexpr std::string_view labelLocale = "label_locale";
inline constexpr std::string_view userAdjustable = "user_adjustable";
inline constexpr std::string_view reason = "reason";
inline constexpr std::string_view choices = "choices";
inline constexpr std::string_view key = "key";
inline constexpr std::string_view value = "value";
inline constexpr std::string_view recommended = "recommended";
inline constexpr std::string_view recommendedValue = "recommended_value";
inline constexpr std::string_view requestedBorderless = "requested_borderless";
// Three distinct profile keys: profile_id, detected_profile_id and profile_used.
inline constexpr std::string_view profileID = "profile_id";
inline constexpr std::string_view detectedProfileID = "detected_profile_id";
inline constexpr std::string_view profileUsed = "profile_used";
inline constexpr std::string_view cupsOptions = "cups_options";
inline constexpr std::string_view media = "media";
// page_size is a separate key from paper_size above.
inline constexpr std::string_view pageSize = "page_size";
inline constexpr std::string_view printScaling = "print_scaling";
inline constexpr std::string_view driverEvidence = "driver_evidence";
inline constexpr std::string_view pqsStrategyID = "pqs_strategy_id";
} // namespace QualityPayload

namespace QualityPayloadValue {
// The text matches BridgePrinterReason::none but is a separate constant.
inline constexpr std::string_view none = "none";
} // namespace QualityPayloadValue

namespace QualityQuery {
// Each of these options is listed under both a snake_case and a camelCase key. The exceptions are
// the two borderless keys, which have only snake_case forms. usesBorderlessMedia has the same text
// as QualityPayload::usesBorderlessMedia.
inline constexpr std::string_view paperSize = "paper_size";
inline constexpr std::string_view paperSizeCamelCase = "paperSize";
inline constexpr std::string_view paperType = "paper_type";
inline constexpr std::string_view paperTypeCamelCase = "paperType";
inline constexpr std::string_view printQuality = "print_quality";
inline constexpr std::string_view printQualityCamelCase = "printQuality";
inline constexpr std::string_view useBorderless = "use_borderless";
inline constexpr std::string_view usesBorderlessMedia = "uses_borderless_media";
inline constexpr std::string_view fitMode = "fit_mode";
inline constexpr std::string_view fitModeCamelCase = "fitMode";
inline constexpr std::string_view paperOrientation = "paper_orientation";
inline constexpr std::string_view paperOrientationCamelCase = "paperOrientation";
} // namespace QualityQuery

namespace QualityQueryDefault {
// Texts named as the defaults for the fit-mode and paper-orientation query values.
inline constexpr std::string_view fitMode = "fill";
inline constexpr std::string_view paperOrientation = "auto";
} // namespace QualityQueryDefault

// JSON keys of the API's replies: snake_case, except "jobID".
namespace ResponsePayload {
// The reply carries four separate version keys for route, auth policy, diagnostics and status,
// besides version and protocol_version.
inline constexpr std::string_view message = "message";
inline constexpr std::string_view routeSchemaVersion = "route_schema_version";
inline constexpr std::string_view authPolicyVersion = "auth_policy_version";
inline constexpr std::string_view diagnosticSchemaVersion = "diagnostic_schema_version";
inline constexpr std::string_view statusSchemaVersion = "status_schema_version";
inline constexpr std::string_view version = "version";
inline constexpr std::string_view protocolVersion = "protocol_version";
inline constexpr std::string_view helperPlatform = "helper_platform";
inline constexpr std::string_view capabilities = "capabilities";
inline constexpr std::string_view uptimeSeconds = "uptime_seconds";
inline constexpr std::string_view auth = "auth";
inline constexpr std::string_view pairingToken = "pairing_token";
inline constexpr std::string_view tokenType = "token_type";
inline constexpr std::string_view expiresInSeconds = "expires_in_seconds";
// The one camelCase reply key, matching Query::jobID.
inline constexpr std::string_view jobID = "jobID";
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view state = "state";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view reasonCode = "reason_code";
inline constexpr std::string_view recoverable = "recoverable";
inline constexpr std::string_view canAutoResume = "can_auto_resume";
inline constexpr std::string_view queueStatus = "queue_status";
inline constexpr std::string_view completedPages = "completed_pages";
inline constexpr std::string_view totalPages = "total_pages";
inline constexpr std::string_view progressGranularity = "progress_granularity";
inline constexpr std::string_view progressConfidence = "progress_confidence";
inline constexpr std::string_view observedInCUPS = "observed_in_cups";
inline constexpr std::string_view paperSize = "paper_size";
inline constexpr std::string_view paperType = "paper_type";
inline constexpr std::string_view printQuality = "print_quality";
inline constexpr std::string_view copies = "copies";
inline constexpr std::string_view payloadBytes = "payload_bytes";
inline constexpr std::string_view payloadFingerprint = "payload_fingerprint";
inline constexpr std::string_view configVersion = "config_version";
// "status_schema" differs from "status_schema_version" above, but it has the same text as
// BonjourTXT::statusSchema.
inline constexpr std::string_view statusSchema = "status_schema";
inline constexpr std::string_view updatedAt = "updated_at";
inline constexpr std::string_view validationID = "validation_id";
inline constexpr std::string_view requestedTicketHash = "requested_ticket_hash";
inline constexpr std::string_view resolvedTicketHash = "resolved_ticket_hash";
inline constexpr std::string_view canSubmit = "can_submit";
inline constexpr std::string_view expiresAt = "expires_at";
inline constexpr std::string_view appliedTicket = "applied_ticket";
inline constexpr std::string_view appliedTicketValues = "applied_ticket_values";
inline constexpr std::string_view cupsValidation = "cups_validation";
inline constexpr std::string_view dryRun = "dry_run";
inline constexpr std::string_view pageCount = "page_count";
inline constexpr std::string_view photoCount = "photo_count";
inline constexpr std::string_view submissionID = "submission_id";
inline constexpr std::string_view pairingCode = "pairing_code";
// pairing_code_expires_at is distinct from the general expires_at key above.
inline constexpr std::string_view pairingCodeExpiresAt = "pairing_code_expires_at";
inline constexpr std::string_view pairingAllowed = "pairing_allowed";
inline constexpr std::string_view failedAttempts = "failed_attempts";
inline constexpr std::string_view lockedUntil = "locked_until";
inline constexpr std::string_view pairedDevices = "paired_devices";
// A separate key from paired_devices, so a reply can say whether the device list was loaded apart
// from the list itself.
inline constexpr std::string_view pairedDevicesLoaded = "paired_devices_loaded";
inline constexpr std::string_view deviceCount = "device_count";
inline constexpr std::string_view deviceID = "device_id";
inline constexpr std::string_view deviceName = "device_name";
inline constexpr std::string_view clientAddress = "client_address";
inline constexpr std::string_view pairedAt = "paired_at";
inline constexpr std::string_view lastSeenAt = "last_seen_at";
inline constexpr std::string_view printers = "printers";
inline constexpr std::string_view queueName = "queue_name";
inline constexpr std::string_view displayName = "display_name";
inline constexpr std::string_view modelName = "model_name";
inline constexpr std::string_view profile = "profile";
inline constexpr std::string_view printerType = "printer_type";
inline constexpr std::string_view connectionMethod = "connection_method";
inline constexpr std::string_view lastPrintedAt = "last_printed_at";
} // namespace ResponsePayload

namespace ResponseValue {
// The constant tokenAuth has the text "token". "bearer" is the well-known name of the bearer token
// type.
inline constexpr std::string_view ok = "ok";
inline constexpr std::string_view paired = "paired";
inline constexpr std::string_view tokenAuth = "token";
inline constexpr std::string_view bearer = "bearer";
} // namespace ResponseValue

// Keys of the text maps that ticket hashes and validation identifiers are derived from.
namespace TicketValueKey {
// These texts are keys of the maps that ticket hashes and validation identifiers are derived from,
// so changing one changes the input those values come from.
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view requested = "requested";
inline constexpr std::string_view resolved = "resolved";
inline constexpr std::string_view submission = "submission";
inline constexpr std::string_view timeBucket = "time_bucket";
inline constexpr std::string_view copyCount = "copy_count";
inline constexpr std::string_view usesBorderless = "uses_borderless";
inline constexpr std::string_view requiresPhysicalPageScaling = "requires_physical_page_scaling";
inline constexpr std::string_view printScaling = "print_scaling";
inline constexpr std::string_view contentPlacement = "content_placement";
// Ends in ".", so an option's name follows it directly, as in "expert_option." followed by the
// name.
inline constexpr std::string_view expertOptionPrefix = "expert_option.";
} // namespace TicketValueKey

namespace CUPSPayload {
// "job-id" is the IPP attribute name, hyphenated. The other keys here use underscores.
inline constexpr std::string_view jobID = "job-id";
inline constexpr std::string_view idempotentReuse = "idempotent-reuse";
inline constexpr std::string_view operation = "operation";
inline constexpr std::string_view printerURI = "printer_uri";
inline constexpr std::string_view documentFormat = "document_format";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view ippStatusMessage = "ipp_status_message";
// A prefix ending in "." that an option name follows directly, like
// TicketValueKey::expertOptionPrefix.
inline constexpr std::string_view optionPrefix = "option.";
} // namespace CUPSPayload

namespace CUPSPayloadValue {
// The IPP Validate-Job operation, which checks a job's attributes without printing anything.
inline constexpr std::string_view validateJobOperation = "Validate-Job";
inline constexpr std::string_view passed = "passed";
} // namespace CUPSPayloadValue

namespace BonjourTXT {
// DNS-SD TXT records hold key=value strings of at most 255 bytes each, and their keys compare
// without regard to case.
inline constexpr std::string_view bridge = "bridge";
inline constexpr std::string_view helperID = "helper_id";
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view display = "display";
inline constexpr std::string_view model = "model";
// The key text is the two letters "ty", not the constant's name "type".
inline constexpr std::string_view type = "ty";
inline constexpr std::string_view version = "version";
inline constexpr std::string_view statusSchema = "status_schema";
inline constexpr std::string_view discoverySchema = "discovery_schema";
inline constexpr std::string_view supportsRecoverablePause = "supports_recoverable_pause";
inline constexpr std::string_view auth = "auth";
inline constexpr std::string_view pairingEndpoint = "pairing_endpoint";
inline constexpr std::string_view pairing = "pairing";
inline constexpr std::string_view serviceRole = "service_role";
inline constexpr std::string_view printerCount = "printer_count";
} // namespace BonjourTXT

// The API's error codes; the raw value is the "reason_code" of an error reply.
enum class ErrorCode {
    // Declaration order is the order of allErrorCodes. ErrorCode::offline shares its raw text with
    // QueueStatus::offline and BridgePrinterReason::offline, but it is a separate type.
    unauthorized,
    pairingCodeRequired,
    pairingCodeInvalid,
    pairingSessionExpired,
    pairingAttemptsExceeded,
    pairingUnavailable,
    pairingStoreUnavailable,
    requestTooLarge,
    invalidTicket,
    endpointDisabled,
    invalidRequest,
    missingQueue,
    missingJobQuery,
    emptyBody,
    rateLimited,
    requestTimedOut,
    responseSerializationFailed,
    offline,
    printerRejected,
    unknown,
};

// The count 20 appears in errorCodeTable, allErrorCodes and errorPublicMessageTable. A new code
// therefore needs an entry in both tables and the count raised in all three places.
inline constexpr RawValueTable<ErrorCode, 20> errorCodeTable{{{
    {ErrorCode::unauthorized, "unauthorized"},
    {ErrorCode::pairingCodeRequired, "pairing-code-required"},
    {ErrorCode::pairingCodeInvalid, "pairing-code-invalid"},
    {ErrorCode::pairingSessionExpired, "pairing-session-expired"},
    {ErrorCode::pairingAttemptsExceeded, "pairing-attempts-exceeded"},
    {ErrorCode::pairingUnavailable, "pairing-unavailable"},
    {ErrorCode::pairingStoreUnavailable, "pairing-store-unavailable"},
    {ErrorCode::requestTooLarge, "request-too-large"},
    {ErrorCode::invalidTicket, "invalid-ticket"},
    {ErrorCode::endpointDisabled, "endpoint-disabled"},
    {ErrorCode::invalidRequest, "invalid-request"},
    {ErrorCode::missingQueue, "missing-queue"},
    {ErrorCode::missingJobQuery, "missing-job-query"},
    {ErrorCode::emptyBody, "empty-body"},
    {ErrorCode::rateLimited, "rate-limited"},
    {ErrorCode::requestTimedOut, "request-timed-out"},
    {ErrorCode::responseSerializationFailed, "response-serialization-failed"},
    {ErrorCode::offline, "offline"},
    {ErrorCode::printerRejected, "printer-rejected"},
    {ErrorCode::unknown, "unknown"},
}}};

// The kebab-case raw value of an error code.
constexpr std::string_view rawValue(ErrorCode code) { return errorCodeTable.rawValue(code); }
// The error code whose raw value equals text exactly (no trimming, case-sensitive); none otherwise.
constexpr std::optional<ErrorCode> errorCodeFromRawValue(std::string_view text) { return errorCodeTable.fromRawValue(text); }
// Every error code in declaration order.
inline constexpr std::array<ErrorCode, 20> allErrorCodes = errorCodeTable.allCases();

// The public message of each error code: an error reply carries the message of its code, never the
// error's own text.
inline constexpr RawValueTable<ErrorCode, 20> errorPublicMessageTable{{{
    {ErrorCode::unauthorized, "Lumeko助手没有通过本次请求校验，请重新配对后再试。"},
    {ErrorCode::pairingCodeRequired, "请输入 Mac 助手显示的配对码后再试。"},
    {ErrorCode::pairingCodeInvalid, "配对码无效或已失效，请在 Mac 助手中重新确认。"},
    {ErrorCode::pairingSessionExpired, "配对码已过期，请在 Mac 助手中重新确认。"},
    {ErrorCode::pairingAttemptsExceeded, "配对尝试次数过多，请稍后再试。"},
    {ErrorCode::pairingUnavailable, "Mac 助手当前未开放新设备配对。"},
    {ErrorCode::pairingStoreUnavailable, "Mac 助手暂时无法保存配对信息，请稍后再试。"},
    {ErrorCode::requestTooLarge, "当前打印内容过大，Lumeko助手已拒绝本次请求。"},
    {ErrorCode::invalidTicket, "本次打印参数没有通过校验，请重新提交。"},
    {ErrorCode::endpointDisabled, "Lumeko助手已停用旧 PDF 提交入口，请使用Lumeko App 重新提交图片打印包。"},
    {ErrorCode::invalidRequest, "Lumeko助手收到了无法识别的请求。"},
    {ErrorCode::missingQueue, "当前缺少目标打印队列信息。"},
    {ErrorCode::missingJobQuery, "当前缺少任务状态查询所需的队列或任务号。"},
    {ErrorCode::emptyBody, "当前没有收到可打印内容。"},
    {ErrorCode::rateLimited, "Lumeko助手收到过多未通过校验的请求，请稍后再试。"},
    {ErrorCode::requestTimedOut, "Lumeko助手处理请求超时，请重新检查打印机后再试。"},
    {ErrorCode::responseSerializationFailed, "Lumeko助手生成响应失败，请稍后重试。"},
    {ErrorCode::offline, "未找到目标打印队列，请重新检查 Mac 打印机。"},
    {ErrorCode::printerRejected, "打印机暂时拒绝了任务，请检查 Mac 打印队列后再试。"},
    {ErrorCode::unknown, "Lumeko助手处理请求失败，请稍后重试。"},
}}};

// The public message of an error code.
constexpr std::string_view publicMessage(ErrorCode code) { return errorPublicMessageTable.rawValue(code); }

} // namespace zephrin::BridgeAPIConstants

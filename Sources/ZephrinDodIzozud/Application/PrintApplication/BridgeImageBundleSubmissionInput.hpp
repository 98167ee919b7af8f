// The input side of the image-bundle submission route. At the front it checks a request (device token,
// content type, body size) and reads the print request, job name, dry-run flag and validation claim
// from its headers into a submission command; inside the pipeline it splits the multipart body, checks
// the manifest and every page against it, and writes each page into the staging folder it is given.
//
// The body is read where the HTTP server left it (in memory or a mapped spool file): delimiters are
// searched in place, parts are ranges of it, and a page's bytes are checked and written without being
// copied. Holds only its limits and the token check; safe from any thread. Every failure is thrown:
// BridgeError for the request's faults, the pairing service's error for the token, the file system's
// for a page that cannot be written.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionContext.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// One named part of a multipart body, as a range of the body's bytes.
struct BridgeMultipartPart {
    std::string name;                              // the "name" parameter of its content-disposition
    std::map<std::string, std::string> headers;    // lower-cased names, trimmed values
    std::size_t bodyOffset = 0;
    std::size_t bodyLength = 0;

    // The part's bytes within the body it was read from.
    std::string_view bodyIn(std::string_view body) const { return body.substr(bodyOffset, bodyLength); }

    friend bool operator==(const BridgeMultipartPart&, const BridgeMultipartPart&) = default;
};

class BridgeImageBundleSubmissionInput {
public:
    // The pairing service's check of the device token (absent when the header is); throws its refusal.
    using TokenValidator = std::function<void(const std::optional<std::string>& token)>;

    static constexpr std::string_view defaultJobName = "Lumeko打印任务";
    // Longest job name kept, in UTF-16 code units as CUPS counts them, leaving room for the job tag.
    static constexpr std::size_t maximumJobNameLength = 128;

    // Requires: maxRequestBodyBytes >= 0, maxCopiesPerJob >= 1 (the runtime defaults).
    BridgeImageBundleSubmissionInput(TokenValidator validateToken, std::int64_t maxRequestBodyBytes, std::int64_t maxCopiesPerJob);

    // The checked request as a submission command: the envelope check, the print request, the job
    // name, the dry-run flag (exactly "1") and the validation claim.
    PrintImageBundleSubmissionCommand makeImageBundleSubmissionCommand(const PrintApplicationRequestEnvelope& envelope) const;

    // Token (the pairing service's error passes), a "multipart/form-data" content type with "boundary="
    // (else unsupportedContentType), a body within the limit (else requestTooLarge).
    void validateImageBundleRequestEnvelope(const PrintApplicationRequestEnvelope& envelope) const;

    // The print request of the headers, with its defaults and bounds: a queue is required
    // (missingQueueHeader), copies are bounded to 1 ... maxCopiesPerJob, flags count only as "1", the
    // overrides header must be base64 JSON of text values (validationMismatch), the other text headers
    // (the submission identifier among them) UTF-8 (invalidRequest). Also the resolve-ticket
    // route's reading of a request.
    PrintApplicationTicketIntent printTicketIntent(const PrintApplicationRequestEnvelope& envelope) const;

    // The job name header percent-decoded (as sent when it does not decode), without control
    // characters and cut on a character boundary to maximumJobNameLength, so the CUPS job name and
    // every log line stay one line; "Lumeko打印任务" without the header.
    static std::string jobName(const PrintApplicationRequestEnvelope& envelope);

    // The expert option overrides: trimmed keys and values, empty ones dropped. Throws validationMismatch
    // when the header is not base64 of a JSON object of texts.
    static std::map<std::string, std::string> expertOptionOverrides(const PrintApplicationRequestEnvelope& envelope);

    // The five claim headers, trimmed; an absent header is none, an empty one empty.
    static PrintSubmissionValidationClaim submissionValidationClaim(const PrintApplicationRequestEnvelope& envelope);

    // Reads the bundle into the staging folder (which must exist): the manifest part, its rules, every
    // page part checked against its manifest page and written as page-<n>.jpg or .pdf, the total size
    // and the one document format the request declared. Throws unsupportedContentType,
    // missingImageBundleManifest or invalidImageBundlePayload with its text, or the file system's error.
    BridgeImageBundlePayload parseImageBundle(const PrintApplicationRequestEnvelope& envelope,
                                              const std::filesystem::path& stagingDirectory) const;

    // The bundle headers against the manifest and the payload: bundle identifier and manifest
    // fingerprint required and equal, the page, photo and byte counts and the payload fingerprint equal
    // when sent. Throws invalidImageBundlePayload naming the header.
    static void validateImageBundleHeaders(const PrintApplicationRequestEnvelope& envelope, const BridgeImageBundlePayload& payload);

    // The manifest rules; a rule's failure becomes invalidImageBundlePayload with its text.
    static void validateImageBundleManifest(const BridgeImageBundleManifest& manifest);

    // The boundary parameter of a content type, in the case it was written, without surrounding quotes.
    static std::optional<std::string> multipartBoundary(const std::optional<std::string>& contentType);

    // The named parts between consecutive delimiters, in body order. The line break before a delimiter
    // belongs to it: one CR LF is taken off each end of a part, never more, so a page's own trailing
    // CR LF stays. Regions without a header block, valid UTF-8 headers or a named content-disposition
    // are skipped. Throws invalidImageBundlePayload with fewer than two delimiters.
    static std::vector<BridgeMultipartPart> multipartParts(std::string_view body, std::string_view boundary);

    // The header lines of a part: names lower-cased, values trimmed, a later line replacing an earlier.
    static std::map<std::string, std::string> parseMultipartHeaders(std::string_view block);

    // The value of a header parameter (such as name="manifest") without surrounding quotes; none when
    // the header has no such parameter.
    static std::optional<std::string> multipartDispositionValue(std::string_view key, std::string_view value);

private:
    std::int64_t boundedCopies(const PrintApplicationRequestEnvelope& envelope) const;

    TokenValidator validateToken_;
    std::int64_t maxRequestBodyBytes_;
    std::int64_t maxCopiesPerJob_;
};

} // namespace zephrin

/*
 * Turns a bridge print request into a submission command and later turns its multipart body into
 * staged page files. makeImageBundleSubmissionCommand runs the envelope check (token, content
 * type, size) before any header is read into the ticket intent, job name, dry-run flag and
 * validation claim. parseImageBundle splits the body in place at its boundary, decodes and checks
 * the manifest, matches each manifest page to its page part, checks that part and writes it to the
 * staging folder, then checks the summed size and the single document format.
 * validateImageBundleHeaders compares the bundle headers with the payload parseImageBundle
 * returned, so it must run after it. Validator errors are rethrown as invalidImageBundlePayload
 * carrying the validator's own description.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionInput.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContract.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"
#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace zephrin {

namespace {

namespace Header = BridgeAPIConstants::Header;
namespace Multipart = BridgeAPIConstants::Multipart;
using Case = BridgeError::Case;

// Ends the lines of a part's header block, and is the line break taken off each end of a part.
constexpr std::string_view crlf = "\r\n";
// The blank line that separates a part's header block from its body.
constexpr std::string_view headerSeparator = "\r\n\r\n";
// Page files are readable and writable by the owner only.
constexpr mode_t pageFileMode = 0600;

// The header's value trimmed, or none when it is absent.
std::optional<std::string> trimmedHeader(const PrintApplicationRequestEnvelope& envelope, std::string_view name) {
    // A header that is present but blank gives an empty string rather than none, so callers can
    // tell "sent empty" from "absent".
    const std::optional<std::string> value = envelope.headerValue(name);
    if (!value) return std::nullopt;
    return trimmingWhitespaceAndNewlines(*value);
}

// The header's value trimmed, or fallback when it is absent.
std::string trimmedHeaderOr(const PrintApplicationRequestEnvelope& envelope, std::string_view name, std::string_view fallback) {
    return trimmedHeader(envelope, name).value_or(std::string(fallback));
}

// True when the header's raw value is exactly "1".
bool flagHeader(const PrintApplicationRequestEnvelope& envelope, std::string_view name) {
    // The raw value is compared without trimming, so " 1" or "true" reads as off, and an absent
    // header compares unequal and gives false.
    return envelope.headerValue(name) == BridgeAPIConstants::Flag::enabled;
}

// A decimal integer with an optional sign and nothing else; none when unreadable or out of range.
std::optional<std::int64_t> signedDecimal(std::string_view text) {
    // from_chars accepts a leading '-' but not '+', so the '+' is stripped here. The digit check
    // that follows stops "+-5" from being read as -5.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (plus && (text.empty() || text.front() < '0' || text.front() > '9')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing characters, leading spaces, empty text and out-of-range values. For example
    // "12x", " 5" and a 20-digit number all give none, while "+12" gives 12.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pieces of a header value split at ";", trimmed, empty ones dropped.
std::vector<std::string> parameterPieces(std::string_view value) {
    std::vector<std::string> pieces;
    for (const std::string_view piece : device_uri_text::split(value, ';')) {
        std::string trimmed = trimmingWhitespaceAndNewlines(piece);
        if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    }
    return pieces;
}

// The text without double quotes at either end.
std::string withoutQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

// The value of the first piece whose lower-cased form begins with prefix, without that prefix and
// without quotes; none when no piece does.
std::optional<std::string> parameterValue(std::string_view headerValue, std::string_view prefix) {
    // Only the piece is lower-cased for the match, and the value keeps its original case:
    // boundary=AbC returns "AbC". The prefix therefore has to be lower-case to match at all.
    for (const std::string& piece : parameterPieces(headerValue))
        if (asciiLowercased(piece).starts_with(prefix)) return withoutQuotes(std::string_view(piece).substr(prefix.size()));
    return std::nullopt;
}

// Every bundle fault uses this case, which passes its text through unchanged as the description.
BridgeError invalidBundle(std::string text) { return BridgeError(Case::invalidImageBundlePayload, std::move(text)); }

// The text without control characters, line separators and bytes that are not UTF-8.
std::string withoutControlCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const std::optional<char32_t> scalar = decodeNextScalar(text, offset);
        // Each kept scalar's original bytes are copied as they were, so the result is the input
        // with the dropped scalars removed.
        if (scalar && !isControlOrLineSeparator(*scalar)) kept.append(text.substr(start, offset - start));
    }
    return kept;
}

// The leading whole characters of the text that fit in limit UTF-16 code units.
std::string cutToUTF16Length(const std::string& text, std::size_t limit) {
    // The loop cuts on user-perceived characters, not scalars, so a combining sequence is kept or
    // dropped as a whole. With a limit of 128 and 127 units already kept, a next character needing
    // 2 UTF-16 units ends the cut at 127.
    if (ZRUTF16Length(text) <= limit) return text;
    std::string cut;
    std::size_t length = 0;
    for (const std::string_view character : userPerceivedCharacters(text)) {
        length += ZRUTF16Length(character);
        if (length > limit) break;
        cut.append(character);
    }
    return cut;
}

// One value header checked against what the bundle holds; absent or blank headers are not checked.
void validateOptionalHeader(const std::optional<std::string>& value, const std::string& expected, std::string_view headerName,
                            bool asInteger) {
    if (!value) return;
    const std::string trimmed = trimmingWhitespaceAndNewlines(*value);
    if (trimmed.empty()) return;
    bool equal = trimmed == expected;
    if (asInteger) {
        const std::optional<std::int64_t> number = signedDecimal(trimmed);
        // Integer headers are compared in canonical form: "+007" parses to 7 and becomes "7",
        // which matches an expected "7". Non-numeric text never matches.
        equal = number && std::to_string(*number) == expected;
    }
    if (!equal) throw invalidBundle(std::string(headerName) + " 与图片提交包清单不一致，请重新点击打印。");
}

// Refuses, as a malformed request, a print request whose text headers are not UTF-8: their values
// reach the ticket, the job's records and the replies, which hold only UTF-8 text.
void requireUTF8TextHeaders(const PrintApplicationRequestEnvelope& envelope) {
    // Raw, untrimmed values are checked, and absent headers pass. The queue header is not in this
    // list.
    for (const std::string_view name : {Header::submissionID, Header::validationSubmissionID, Header::validationID, Header::requestedTicketHash,
                                        Header::resolvedTicketHash, Header::configVersion, Header::paperSize, Header::paperType,
                                        Header::printQuality, Header::contentPlacement, Header::documentFormat}) {
        const std::optional<std::string> value = envelope.headerValue(name);
        if (value && !isValidUTF8(*value)) throw BridgeError(Case::invalidRequest);
    }
}

} // namespace

BridgeImageBundleSubmissionInput::BridgeImageBundleSubmissionInput(TokenValidator validateToken, std::int64_t maxRequestBodyBytes,
                                                                   std::int64_t maxCopiesPerJob)
    : validateToken_(std::move(validateToken)), maxRequestBodyBytes_(maxRequestBodyBytes), maxCopiesPerJob_(maxCopiesPerJob) {}

PrintImageBundleSubmissionCommand BridgeImageBundleSubmissionInput::makeImageBundleSubmissionCommand(
    const PrintApplicationRequestEnvelope& envelope) const {
    // The envelope check runs first, so an unauthorized or oversized request fails before any
    // header is read.
    validateImageBundleRequestEnvelope(envelope);
    PrintApplicationTicketIntent intent = printTicketIntent(envelope);
    return PrintImageBundleSubmissionCommand{envelope, std::move(intent), flagHeader(envelope, Header::dryRun), jobName(envelope),
                                             submissionValidationClaim(envelope)};
}

void BridgeImageBundleSubmissionInput::validateImageBundleRequestEnvelope(const PrintApplicationRequestEnvelope& envelope) const {
    // The token is checked before the content type and the size, so an unpaired request gets the
    // pairing service's error even when it is otherwise malformed.
    validateToken_(envelope.headerValue(Header::bridgeToken));
    const std::string contentType = asciiLowercased(trimmedHeaderOr(envelope, Header::contentType, ""));
    // This only checks that "boundary=" appears somewhere in the lower-cased type. The value
    // itself is taken later from the original header by multipartBoundary.
    if (!contentType.starts_with(Multipart::formDataContentType) || contentType.find(Multipart::boundaryPrefix) == std::string::npos)
        throw BridgeError(Case::unsupportedContentType);
    if (static_cast<std::int64_t>(envelope.body.size()) > maxRequestBodyBytes_) throw BridgeError(Case::requestTooLarge);
}

PrintApplicationTicketIntent BridgeImageBundleSubmissionInput::printTicketIntent(const PrintApplicationRequestEnvelope& envelope) const {
    PrintApplicationTicketIntent intent;
    intent.queueName = trimmedHeaderOr(envelope, Header::queue, "");
    // The queue is checked before the UTF-8 check, so a request without a queue reports
    // missingQueueHeader even when other headers are not UTF-8.
    if (intent.queueName.empty()) throw BridgeError(Case::missingQueueHeader);
    requireUTF8TextHeaders(envelope);
    intent.paperSize = trimmedHeaderOr(envelope, Header::paperSize, "");
    intent.paperType = trimmedHeaderOr(envelope, Header::paperType, "");
    intent.printQuality = trimmedHeaderOr(envelope, Header::printQuality, "");
    intent.copies = boundedCopies(envelope);
    intent.usesBorderlessMedia = flagHeader(envelope, Header::useBorderless);
    intent.requiresPhysicalPageScaling = flagHeader(envelope, Header::requiresPhysicalPageScaling);
    // The defaults apply only to an absent header. A present but blank header gives empty text,
    // not the default.
    intent.contentPlacement = trimmedHeaderOr(envelope, Header::contentPlacement, BridgeImageBundleContentPlacement::pageCanvas);
    intent.documentFormat = trimmedHeaderOr(envelope, Header::documentFormat, BridgeAPIConstants::ContentType::imageJPEG);
    intent.optionOverrides = expertOptionOverrides(envelope);
    intent.submissionID = trimmedHeader(envelope, Header::submissionID);
    intent.configVersion = trimmedHeader(envelope, Header::configVersion);
    return intent;
}

std::int64_t BridgeImageBundleSubmissionInput::boundedCopies(const PrintApplicationRequestEnvelope& envelope) const {
    const std::optional<std::string> raw = envelope.headerValue(Header::copies);
    const std::optional<std::int64_t> copies = raw ? signedDecimal(*raw) : std::nullopt;
    // An absent or unreadable value counts as 1, then it is clamped: "0" becomes 1, "-3" becomes
    // 1, and "500" with a limit of 99 becomes 99. The raw value is not trimmed, so " 3" is
    // unreadable and gives 1.
    return std::min(maxCopiesPerJob_, std::max<std::int64_t>(1, copies.value_or(1)));
}

std::string BridgeImageBundleSubmissionInput::jobName(const PrintApplicationRequestEnvelope& envelope) {
    const std::optional<std::string> raw = envelope.headerValue(Header::jobName);
    // Only an absent header gets the default name; an empty header gives an empty name.
    if (!raw) return std::string(defaultJobName);
    // Decoding comes first so that encoded control characters such as %0A are removed. Cutting
    // comes last so the length counts only the characters that remain.
    return cutToUTF16Length(withoutControlCharacters(device_uri_text::percentDecodedOrSame(*raw)), maximumJobNameLength);
}

std::map<std::string, std::string> BridgeImageBundleSubmissionInput::expertOptionOverrides(const PrintApplicationRequestEnvelope& envelope) {
    const std::string value = trimmedHeaderOr(envelope, Header::cupsOptionOverrides, "");
    if (value.empty()) return {};
    // One error value is thrown for every malformed form: bad base64, a non-object or a non-text
    // entry.
    const BridgeError malformed(Case::validationMismatch, "配置详情参数格式无效，请重新选择后再打印。");
    const std::optional<std::string> decoded = base64Decode(value);
    if (!decoded) throw malformed;
    // With exceptions turned off, parse returns a discarded value for bad JSON, and is_object
    // rejects that value.
    const nlohmann::json object = nlohmann::json::parse(*decoded, nullptr, false);
    if (!object.is_object()) throw malformed;
    std::map<std::string, std::string> overrides;
    for (const auto& [key, entry] : object.items()) {
        if (!entry.is_string()) throw malformed;
        std::string name = trimmingWhitespaceAndNewlines(key);
        std::string choice = trimmingWhitespaceAndNewlines(entry.get_ref<const std::string&>());
        // Entries whose key or value trims to empty are dropped. Keys that trim to the same name
        // keep the entry iterated last.
        if (!name.empty() && !choice.empty()) overrides.insert_or_assign(std::move(name), std::move(choice));
    }
    return overrides;
}

PrintSubmissionValidationClaim BridgeImageBundleSubmissionInput::submissionValidationClaim(const PrintApplicationRequestEnvelope& envelope) {
    return PrintSubmissionValidationClaim{trimmedHeader(envelope, Header::submissionID), trimmedHeader(envelope, Header::validationSubmissionID),
                                          trimmedHeader(envelope, Header::validationID), trimmedHeader(envelope, Header::requestedTicketHash),
                                          trimmedHeader(envelope, Header::resolvedTicketHash)};
}

BridgeImageBundlePayload BridgeImageBundleSubmissionInput::parseImageBundle(const PrintApplicationRequestEnvelope& envelope,
                                                                            const std::filesystem::path& stagingDirectory) const {
    // The boundary is read from the header as it was sent, because multipart delimiters are
    // matched byte for byte.
    const std::optional<std::string> boundary = multipartBoundary(envelope.headerValue(Header::contentType));
    if (!boundary) throw BridgeError(Case::unsupportedContentType);
    const std::string_view body = envelope.body.view();
    // Parts hold offsets into body, so each bodyIn call below must be given this same view.
    const std::vector<BridgeMultipartPart> parts = multipartParts(body, *boundary);

    // The first part named as the manifest is used, and any later part with that name is ignored.
    const auto manifestPart = std::find_if(parts.begin(), parts.end(),
                                           [](const BridgeMultipartPart& part) { return part.name == Multipart::manifestPartName; });
    if (manifestPart == parts.end()) throw BridgeError(Case::missingImageBundleManifest);
    BridgeImageBundleManifest manifest;
    try {
        manifest = BridgeImageBundleManifest::decodeText(manifestPart->bodyIn(body));
    } catch (const std::exception&) {
        throw invalidBundle("图片提交包清单格式无效，请重新点击打印。");
    }
    validateImageBundleManifest(manifest);

    std::map<std::string, const BridgeMultipartPart*> pageParts;
    // Page parts are keyed by name, and a repeated name fails the request. Page parts that the
    // manifest does not list are never looked up.
    for (const BridgeMultipartPart& part : parts)
        if (part.name.starts_with(Multipart::pagePartPrefix) && !pageParts.emplace(part.name, &part).second)
            throw invalidBundle("图片提交包包含重复页面。");

    std::vector<BridgeImageBundleManifest::Page> pages = manifest.pages;
    // stable_sort keeps manifest order among equal indices, and files are written in ascending
    // index order, so pageFileURLs follows page order.
    std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.pageIndex < b.pageIndex; });

    // payloadBytes starts at zero and is summed from the real part sizes. It is checked against
    // the manifest only after the loop.
    BridgeImageBundlePayload payload{manifest, {}, 0, manifest.manifestFingerprint};
    std::set<std::string> documentFormats;
    for (const BridgeImageBundleManifest::Page& page : pages) {
        const auto part = pageParts.find(BridgeImageBundleContract::pagePartName(page.pageIndex));
        // The index is zero-based and the message is one-based, so pageIndex 0 is reported as page
        // 1.
        if (part == pageParts.end()) throw invalidBundle("图片提交包缺少第 " + std::to_string(page.pageIndex + 1) + " 页。");
        const std::string_view bytes = part->second->bodyIn(body);
        try {
            BridgeImageBundleValidator::validatePageData(bytes, page, BridgeImageBundleValidator::fnv1aFingerprint);
        } catch (const BridgeImageBundleValidationError& error) {
            throw invalidBundle(error.description());
        }
        const std::string format = BridgeImageBundleValidator::resolvedDocumentFormat(page);
        documentFormats.insert(format);
        // The file number is pageIndex + 1 and the extension comes from the page's resolved
        // format: index 0 as JPEG gives page-1.jpg.
        const std::filesystem::path file = stagingDirectory / BridgeImageBundleContract::pageFileName(page.pageIndex + 1, format);
        // The folder's entries reach the disk once, with the job's record: the acceptance syncs the job's
        // folder after writing the record into it, and before that nothing was accepted.
        writeFileAtomically(file, bytes, pageFileMode, FolderSync::leftToCaller);
        // Pages written before a later page fails stay in the staging folder; this method does not
        // remove them.
        payload.pageFileURLs.push_back(file);
        payload.payloadBytes += static_cast<std::int64_t>(bytes.size());
    }

    try {
        // The summed size is checked only after every page has been written.
        BridgeImageBundleValidator::validateTotalByteCount(payload.payloadBytes, manifest);
    } catch (const BridgeImageBundleValidationError& error) {
        throw invalidBundle(error.description());
    }
    // The declared format is compared untrimmed and with its case as sent, unlike the trimmed
    // documentFormat in the ticket intent.
    const std::string declaredFormat =
        envelope.headerValue(Header::documentFormat).value_or(std::string(BridgeAPIConstants::ContentType::imageJPEG));
    // All pages must resolve to exactly one format, and it must equal the declared one. An empty
    // set of formats fails here as well.
    if (documentFormats.size() != 1 || *documentFormats.begin() != declaredFormat)
        throw invalidBundle("文档格式与图片提交包清单不一致，请重新点击打印。");
    return payload;
}

void BridgeImageBundleSubmissionInput::validateImageBundleHeaders(const PrintApplicationRequestEnvelope& envelope,
                                                                  const BridgeImageBundlePayload& payload) {
    try {
        // The bundle identifier and manifest fingerprint are passed trimmed, or as none when
        // absent; the validator decides what counts as missing.
        BridgeImageBundleValidator::validateHeaders(trimmedHeader(envelope, Header::bundleID),
                                                    trimmedHeader(envelope, Header::manifestFingerprint), payload.manifest);
    } catch (const BridgeImageBundleValidationError& error) {
        throw invalidBundle(error.description());
    }
    // The page and photo counts come from the manifest. The byte count is the summed part sizes
    // from parseImageBundle.
    validateOptionalHeader(envelope.headerValue(Header::estimatedPages), std::to_string(payload.manifest.pageCount),
                           Header::estimatedPages, true);
    validateOptionalHeader(envelope.headerValue(Header::photoCount), std::to_string(payload.manifest.photoCount), Header::photoCount, true);
    validateOptionalHeader(envelope.headerValue(Header::payloadBytes), std::to_string(payload.payloadBytes), Header::payloadBytes, true);
    // The payload fingerprint is compared as exact text after trimming.
    validateOptionalHeader(envelope.headerValue(Header::payloadFingerprint), payload.payloadFingerprint, Header::payloadFingerprint, false);
}

void BridgeImageBundleSubmissionInput::validateImageBundleManifest(const BridgeImageBundleManifest& manifest) {
    try {
        BridgeImageBundleValidator::validateManifest(manifest);
    } catch (const BridgeImageBundleValidationError& error) {
        throw invalidBundle(error.description());
    }
}

std::optional<std::string> BridgeImageBundleSubmissionInput::multipartBoundary(const std::optional<std::string>& contentType) {
    if (!contentType) return std::nullopt;
    return parameterValue(*contentType, Multipart::boundaryPrefix);
}

std::vector<BridgeMultipartPart> BridgeImageBundleSubmissionInput::multipartParts(std::string_view body, std::string_view boundary) {
    // With boundary "xyz" the search is for "--xyz". The closing "--xyz--" is also found, so a
    // body with N parts has N+1 delimiters.
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<std::size_t> delimiters;
    // Each search resumes after the end of the previous match, so matches never overlap.
    for (std::size_t found = body.find(delimiter); found != std::string_view::npos; found = body.find(delimiter, found + delimiter.size()))
        delimiters.push_back(found);
    // At least an opening and a closing delimiter are needed to enclose one region.
    if (delimiters.size() < 2) throw invalidBundle("图片提交包边界无效。");

    std::vector<BridgeMultipartPart> parts;
    // Each region lies between two consecutive delimiters, so text after the last delimiter never
    // becomes a part.
    for (std::size_t index = 0; index + 1 < delimiters.size(); ++index) {
        std::size_t start = delimiters[index] + delimiter.size();
        std::size_t end = delimiters[index + 1];
        // The CR LF after a delimiter line and the one before the next delimiter belong to the delimiters.
        if (end - start >= crlf.size() && body.substr(start, crlf.size()) == crlf) start += crlf.size();
        if (end - start >= crlf.size() && body.substr(end - crlf.size(), crlf.size()) == crlf) end -= crlf.size();
        // For "--b\r\nH: v\r\n\r\nDATA\r\n--b", the region is "H: v\r\n\r\nDATA" and the part body
        // is "DATA".
        const std::string_view region = body.substr(start, end - start);
        const std::size_t separator = region.find(headerSeparator);
        // A region with no blank line after its headers has no header block and is skipped rather
        // than failing the request.
        if (region.empty() || separator == std::string_view::npos) continue;
        const std::string_view block = region.substr(0, separator);
        if (!isValidUTF8(block)) continue;
        std::map<std::string, std::string> headers = parseMultipartHeaders(block);
        const auto disposition = headers.find(std::string(Multipart::contentDispositionHeader));
        if (disposition == headers.end()) continue;
        std::optional<std::string> name = multipartDispositionValue(Multipart::dispositionNameKey, disposition->second);
        if (!name) continue;
        // The offset counts from the start of the whole body, not the region, and the length runs
        // to the already-trimmed end.
        const std::size_t bodyOffset = start + separator + headerSeparator.size();
        parts.push_back(BridgeMultipartPart{std::move(*name), std::move(headers), bodyOffset, end - bodyOffset});
    }
    return parts;
}

std::map<std::string, std::string> BridgeImageBundleSubmissionInput::parseMultipartHeaders(std::string_view block) {
    std::map<std::string, std::string> headers;
    while (!block.empty()) {
        const std::size_t lineEnd = block.find(crlf);
        const std::string_view line = block.substr(0, lineEnd);
        block = lineEnd == std::string_view::npos ? std::string_view() : block.substr(lineEnd + crlf.size());
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped, and a block without CR LF is read as a single line.
        if (colon == std::string_view::npos) continue;
        // Only the name is lower-cased; the value keeps its case after trimming.
        headers.insert_or_assign(lowercased(line.substr(0, colon)), trimmingWhitespaceAndNewlines(line.substr(colon + 1)));
    }
    return headers;
}

std::optional<std::string> BridgeImageBundleSubmissionInput::multipartDispositionValue(std::string_view key, std::string_view value) {
    // For the value form-data; name="manifest"; filename="m.json", the prefix "name=" matches only
    // the second piece and gives manifest. The piece filename=... does not begin with that prefix,
    // so it never matches.
    return parameterValue(value, std::string(key) + "=");
}

} // namespace zephrin

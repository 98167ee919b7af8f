/*
 * Parses a request's method and target into a bridge API route: a route key plus whatever payload
 * the query supplies. route tries the print-task routes, then the configured health path, then a
 * fixed table of routes without a payload, then the routes that read query items, and ends at
 * notFound. Query items come from splitting the target at "?", "&" and "=" with percent-decoding.
 * The quality-intent reader takes each value from whichever of two spellings of a name is first
 * non-blank.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"

#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

namespace zephrin {

namespace {

namespace Method = BridgeAPIConstants::Method;
namespace Path = BridgeAPIConstants::Path;
namespace LocalControlPath = BridgeAPIConstants::LocalControlPath;
namespace Query = BridgeAPIConstants::Query;
namespace QualityQuery = BridgeAPIConstants::QualityQuery;
using Key = BridgeAPIRouteKey;

// The map's transparent comparator lets find take a string_view without building a std::string.
// Lookup is exact and case-sensitive.
std::optional<std::string> itemValue(const BridgeAPIQueryItems& items, std::string_view name) {
    const auto found = items.find(name);
    if (found == items.end()) return std::nullopt;
    return found->second;
}

// A route that one method and one exact path name, without a payload.
struct RouteRule {
    std::string_view method;
    std::string_view path;
    Key key;
};

// The key of the first rule that method and path match exactly; none when no rule does.
template <std::size_t count>
std::optional<Key> matchingRoute(const RouteRule (&rules)[count], std::string_view method, std::string_view path) {
    // A linear scan: the first matching rule wins, so a duplicate method and path pair would
    // resolve to the earlier entry.
    for (const RouteRule& rule : rules)
        if (method == rule.method && path == rule.path) return rule.key;
    return std::nullopt;
}

// The key of a route without a payload; none for every other request.
std::optional<Key> plainRoute(std::string_view method, std::string_view path) {
    // Built once at compile time. The match needs method and path both equal, so a known path with
    // another method returns none here.
    static constexpr RouteRule rules[] = {
        {Method::post, Path::pairingToken, Key::pairingToken},
        {Method::get, LocalControlPath::printers, Key::localPrinterStatus},
        {Method::post, LocalControlPath::refreshPrinters, Key::localPrinterRefresh},
        {Method::post, LocalControlPath::pairingRefreshCode, Key::localPairingRefreshCode},
        {Method::post, LocalControlPath::pairingEnable, Key::localPairingEnable},
        {Method::post, LocalControlPath::pairingDisable, Key::localPairingDisable},
        {Method::post, LocalControlPath::pairingRemoveAllDevices, Key::localPairingRemoveAllDevices},
        {Method::get, Path::diagnostics, Key::diagnostics},
        {Method::post, Path::renderPWGRaster, Key::renderPWGRaster},
        {Method::post, Path::resolveTicket, Key::resolveTicket},
        {Method::post, Path::submitImages, Key::submitImages},
        {Method::post, Path::legacySubmit, Key::disabledPDFSubmit},
    };
    return matchingRoute(rules, method, path);
}

// The queue is required and trimmed: an absent queue or one of only spaces gives no route. refresh
// and includeOptions count only when exactly equal to Flag::enabled, with no trimming or
// lower-casing.
std::optional<BridgeAPIQualityCapabilityRoute> qualityCapabilityRoute(const BridgeAPIQueryItems& items) {
    const auto queue = itemValue(items, Query::queue);
    if (!queue) return std::nullopt;
    std::string queueName = trimmingWhitespaceAndNewlines(*queue);
    if (queueName.empty()) return std::nullopt;
    return BridgeAPIQualityCapabilityRoute{
        std::move(queueName),
        itemValue(items, Query::refresh) == BridgeAPIConstants::Flag::enabled,
        itemValue(items, Query::includeOptions) == BridgeAPIConstants::Flag::enabled,
        BridgeAPIQualityIntentQueryReader(items).intent(),
    };
}

// Throws instead of falling back to notFound, unlike the quality route. Values are not trimmed, so
// a queue of " " counts as present.
BridgeAPIJobRouteIdentifiers jobIdentifiers(const BridgeAPIQueryItems& items) {
    auto queue = itemValue(items, Query::queue);
    auto jobID = itemValue(items, Query::jobID);
    if (!queue || queue->empty() || !jobID || jobID->empty()) throw BridgeError(BridgeError::Case::missingJobStatusQuery);
    return {std::move(*queue), std::move(*jobID)};
}

} // namespace

namespace BridgeAPIRequestTarget {

std::string_view pathWithoutQuery(std::string_view target) {
    const std::size_t start = target.find_first_not_of('?');
    if (start == std::string_view::npos) return {};
    const std::size_t end = target.find('?', start);
    return target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

BridgeAPIQueryItems queryItems(std::string_view target) {
    BridgeAPIQueryItems items;
    // A target that fails isValidURL yields no items at all, even with a well-formed query.
    if (!isValidURL(target)) return items;
    const std::size_t questionMark = target.find('?');
    if (questionMark == std::string_view::npos) return items;
    std::string_view query = target.substr(questionMark + 1);
    // A fragment ends the query: "a=1#b=2" yields only a.
    query = query.substr(0, query.find('#'));
    // Items are read left to right, so later ones override earlier ones. For example, "a=1&b&a=2"
    // inserts a, erases b (no "="), then overwrites a, giving {a: "2"}.
    while (true) {
        const std::size_t ampersand = query.find('&');
        const std::string_view item = query.substr(0, ampersand);
        const std::size_t equals = item.find('=');
        // A name that fails to decode drops the item entirely: it neither inserts nor erases
        // anything.
        const auto name = device_uri_text::percentDecoded(item.substr(0, equals));
        if (name) {
            const auto value = equals == std::string_view::npos ? std::nullopt
                                                                : device_uri_text::percentDecoded(item.substr(equals + 1));
            // A missing "=" or an undecodable value erases the name, so it reads as absent later.
            if (value)
                items.insert_or_assign(*name, *value);
            else
                items.erase(*name);
        }
        if (ampersand == std::string_view::npos) break;
        // Skips the "&" itself, so an empty item between "&&" is read as an item with an empty
        // name.
        query.remove_prefix(ampersand + 1);
    }
    return items;
}

} // namespace BridgeAPIRequestTarget

// A blank value under an earlier name falls through to the next name. A value of spaces under the
// first name and "A4" under the second gives "A4".
std::optional<std::string> BridgeAPIQualityIntentQueryReader::firstValue(std::initializer_list<std::string_view> names) const {
    for (const std::string_view name : names) {
        const auto value = itemValue(items_, name);
        if (!value) continue;
        std::string trimmed = trimmingWhitespaceAndNewlines(*value);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

std::optional<PrintQualityIntent> BridgeAPIQualityIntentQueryReader::intent() const {
    auto paperSize = firstValue({QualityQuery::paperSize, QualityQuery::paperSizeCamelCase});
    auto paperType = firstValue({QualityQuery::paperType, QualityQuery::paperTypeCamelCase});
    auto printQuality = firstValue({QualityQuery::printQuality, QualityQuery::printQualityCamelCase});
    // All three are needed; missing any one gives no intent, even when the borderless or fit
    // values are set.
    if (!paperSize || !paperType || !printQuality) return std::nullopt;
    bool usesBorderlessMedia = false;
    // Each value is trimmed and lower-cased before the truthiness test. A false value under the
    // first name does not stop a truthy one under the second.
    for (const std::string_view name : {QualityQuery::useBorderless, QualityQuery::usesBorderlessMedia}) {
        const auto value = itemValue(items_, name);
        if (value && BridgeAPIConstants::Flag::isTruthyQueryValue(lowercased(trimmingWhitespaceAndNewlines(*value)))) {
            usesBorderlessMedia = true;
            break;
        }
    }
    auto fitMode = firstValue({QualityQuery::fitMode, QualityQuery::fitModeCamelCase});
    auto paperOrientation = firstValue({QualityQuery::paperOrientation, QualityQuery::paperOrientationCamelCase});
    // Fit mode and orientation fall back to the QualityQueryDefault constants when both spellings
    // are blank or absent.
    return PrintQualityIntent{
        std::move(*paperSize),
        std::move(*paperType),
        std::move(*printQuality),
        usesBorderlessMedia,
        fitMode.value_or(std::string(BridgeAPIConstants::QualityQueryDefault::fitMode)),
        paperOrientation.value_or(std::string(BridgeAPIConstants::QualityQueryDefault::paperOrientation)),
    };
}

// A static table compared exactly, with no trimming or case folding of method or path.
std::optional<BridgeAPIRouteKey> BridgeAPIInputAdapter::printTaskInteropRoute(std::string_view method, std::string_view path) {
    static constexpr RouteRule rules[] = {
        {Method::get, Path::printTaskProtocolHello, Key::printTaskProtocolHello},
        {Method::post, Path::printTaskProtocolValidate, Key::printTaskProtocolValidate},
        {Method::post, Path::printTaskProtocolUpload, Key::printTaskProtocolUpload},
        {Method::post, Path::printTaskProtocolSubmit, Key::printTaskProtocolSubmit},
        {Method::post, Path::printTaskProtocolStatus, Key::printTaskProtocolStatus},
        {Method::post, Path::printTaskProtocolCancel, Key::printTaskProtocolCancel},
    };
    return matchingRoute(rules, method, path);
}

BridgeAPIRoute BridgeAPIInputAdapter::route(const HTTPRequest& request) const {
    const std::string_view method = request.method;
    const std::string_view path = BridgeAPIRequestTarget::pathWithoutQuery(request.path);
    // The print-task routes come first, then the health path: it is configured and may equal another
    // route's. Every later rule names its own method and path, so their order does not matter.
    if (const auto key = printTaskInteropRoute(method, path)) return {*key, {}};
    // Tested before the payload-free table, so a health path equal to one of that table's GET
    // paths answers as health.
    if (method == Method::get && path == healthPath) return {Key::health, {}};
    if (const auto key = plainRoute(method, path)) return {*key, {}};

    // The queue payload is optional and untrimmed; the route matches with or without it.
    if (method == Method::post && path == LocalControlPath::refreshPrinterCapability) {
        const auto items = BridgeAPIRequestTarget::queryItems(request.path);
        return {Key::localPrinterCapabilityRefresh, BridgeAPIOptionalQueryValue{itemValue(items, Query::queue)}};
    }
    if (method == Method::get && path == LocalControlPath::pairingStatus) {
        // Lower-cased but not trimmed: " 1" does not load the devices.
        const auto items = BridgeAPIRequestTarget::queryItems(request.path);
        // A missing item becomes "", which then goes through the same truthiness test as any other
        // value.
        const std::string loadDevices = lowercased(itemValue(items, Query::loadDevices).value_or(""));
        return {Key::localPairingStatus, BridgeAPILocalPairingStatusRoute{BridgeAPIConstants::Flag::isTruthyQueryValue(loadDevices)}};
    }
    if (method == Method::post && path == LocalControlPath::pairingRemoveDevice) {
        const auto items = BridgeAPIRequestTarget::queryItems(request.path);
        // The device ID stays optional here, so the route matches even without one.
        return {Key::localPairingRemoveDevice, BridgeAPIOptionalQueryValue{itemValue(items, Query::deviceID)}};
    }
    // With no usable queue, the checks below fail on their path and the request ends at notFound.
    if (method == Method::get && path == Path::qualityCapability) {
        // Without a usable queue there is no such route: the request answers 404, not an error.
        if (auto capability = qualityCapabilityRoute(BridgeAPIRequestTarget::queryItems(request.path)))
            return {Key::qualityCapability, std::move(*capability)};
    }
    // jobIdentifiers throws for a missing or empty queue or jobID, so this path never falls
    // through to notFound.
    if (method == Method::get && path == Path::jobsStatus)
        return {Key::jobStatus, jobIdentifiers(BridgeAPIRequestTarget::queryItems(request.path))};
    if (method == Method::post && path == Path::jobsCancel)
        return {Key::jobCancel, jobIdentifiers(BridgeAPIRequestTarget::queryItems(request.path))};
    // Unknown paths, known paths with another method, and a quality request without a queue all
    // land here.
    return {Key::notFound, {}};
}

} // namespace zephrin

/*
 * Checks the bridge API route table from several sides. For each method and target, it checks the
 * route key and payload that `BridgeAPIInputAdapter` parses, the registry's spec (method, path
 * pattern, auth requirement), the pool chosen by the work classifier, and the audit name from the
 * route handler. It also covers the body allowance and spool owner worked out from a request head,
 * the ordered diagnostic and interop spec tables, the round trip of route keys to and from their
 * raw names, and the fallback status schema version. The last tests check the local-control
 * policy's loopback address test and its detection of browser-borne requests. Most tests are
 * tables of rows run in a loop under `SCOPED_TRACE`, so a failure names its row.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalControlPolicy.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestBodyAllowance.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteHandler.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteRegistry.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using Key = BridgeAPIRouteKey;
using Auth = BridgeAPIAuthRequirement;
using Work = LocalHTTPServerWorkClass;

// The whole target, query included, goes into `path`; the parsing under test splits off the query
// itself.
HTTPRequest request(std::string method, std::string target) {
    HTTPRequest result;
    result.method = std::move(method);
    result.path = std::move(target);
    return result;
}

// The shared adapter uses "/health" as its health path; a moved health path is tested with its own
// adapter further down.
const BridgeAPIInputAdapter adapter{"/health"};

// Every route of the API: what a request parses to, what the gate asks, which pool runs it and what
// a successful call audits.
TEST(BridgeAPIRouteTableTest, EveryRouteHasItsMethodPathAuthenticationWorkClassAndAuditName) {
    struct Row {
        Key key;
        std::string method;
        std::string target;
        Auth auth;
        Work work;
        std::string_view audit;
    };
    // Matching is exact. A trailing slash, a capitalised path, a lowercase method or a wrong
    // method all give notFound with public auth and the route_not_found audit. Routes whose
    // pattern has query parameters match here only with them present: the quality capability
    // request without a queue, or with a blank queue, is notFound. It still goes to the heavy pool
    // because it is a GET on that path.
    const std::vector<Row> rows{
        {Key::health, "GET", "/health", Auth::publicEndpoint, Work::immediate, "health_checked"},
        {Key::pairingToken, "POST", "/pairing/token", Auth::pairingCodeAtRouter, Work::light, "pairing_token_issued"},
        {Key::localPrinterStatus, "GET", "/local-control/printers", Auth::localControlOnly, Work::light, "local_printer_status_read"},
        {Key::localPrinterRefresh, "POST", "/local-control/printers/refresh", Auth::localControlOnly, Work::light,
         "local_printer_refresh_requested"},
        {Key::localPrinterCapabilityRefresh, "POST", "/local-control/printers/capability/refresh?queue=Office", Auth::localControlOnly,
         Work::light, "local_printer_capability_refresh_requested"},
        {Key::localPairingStatus, "GET", "/local-control/pairing/status", Auth::localControlOnly, Work::light, "pairing_management_read"},
        {Key::localPairingRefreshCode, "POST", "/local-control/pairing/refresh-code", Auth::localControlOnly, Work::light,
         "pairing_management_changed"},
        {Key::localPairingEnable, "POST", "/local-control/pairing/enable", Auth::localControlOnly, Work::light, "pairing_management_changed"},
        {Key::localPairingDisable, "POST", "/local-control/pairing/disable", Auth::localControlOnly, Work::light, "pairing_management_changed"},
        {Key::localPairingRemoveDevice, "POST", "/local-control/pairing/devices/remove?deviceID=ana", Auth::localControlOnly, Work::light,
         "paired_device_removed"},
        {Key::localPairingRemoveAllDevices, "POST", "/local-control/pairing/devices/remove-all", Auth::localControlOnly, Work::light,
         "paired_devices_cleared"},
        {Key::diagnostics, "GET", "/diagnostics", Auth::bridgeTokenAtRouter, Work::light, "diagnostics_exported"},
        {Key::qualityCapability, "GET", "/quality-capability?queue=Office", Auth::bridgeTokenAtRouter, Work::heavy, "quality_capability_read"},
        {Key::jobStatus, "GET", "/jobs/status?queue=Office&jobID=7", Auth::bridgeTokenAtRouter, Work::light, "job_status_read"},
        {Key::jobCancel, "POST", "/jobs/cancel?queue=Office&jobID=7", Auth::bridgeTokenAtRouter, Work::light, "job_cancel_accepted"},
        {Key::renderPWGRaster, "POST", "/render/pwg-raster", Auth::bridgeTokenAtRouter, Work::heavy, "raster_rendered"},
        {Key::resolveTicket, "POST", "/resolve-ticket", Auth::bridgeTokenAtRouter, Work::heavy, "ticket_resolved"},
        {Key::submitImages, "POST", "/submit/images", Auth::bridgeTokenAtRouter, Work::heavy, "submit_accepted"},
        {Key::disabledPDFSubmit, "POST", "/submit", Auth::publicEndpoint, Work::light, "disabled_pdf_submit_rejected"},
        // No route: no gate, and the pool still follows method and path.
        {Key::notFound, "GET", "/nothing", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/health/", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/Health", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "get", "/health", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "POST", "/health", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/pairing/token", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "PUT", "/jobs/status?queue=A&jobID=1", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/submit/images", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/quality-capability", Auth::publicEndpoint, Work::heavy, "route_not_found"},
        {Key::notFound, "GET", "/quality-capability?queue=%20%20", Auth::publicEndpoint, Work::heavy, "route_not_found"},
        {Key::notFound, "POST", "/quality-capability?queue=Office", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "POST", "/interop/print-task/v1/hello", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/interop/print-task/v1/hello/", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "GET", "/interop/print-task/v1/validate", Auth::publicEndpoint, Work::light, "route_not_found"},
        {Key::notFound, "POST", "/interop/print-task/v1/Submit", Auth::publicEndpoint, Work::light, "route_not_found"},
    };
    // Each row is run through parsing, spec lookup, pool classification and audit naming on the
    // same request.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target);
        const HTTPRequest incoming = request(row.method, row.target);
        const BridgeAPIRoute route = adapter.route(incoming);
        EXPECT_EQ(route.key, row.key);
        const BridgeAPIRouteSpec table = BridgeAPIRouteRegistry::routeSpec(route.key);
        EXPECT_EQ(table.authRequirement, row.auth);
        // Fallback specs hold "*" for method and path, so only real routes have a method and path
        // to compare.
        if (row.key != Key::notFound) {
            EXPECT_EQ(table.method, row.method);
            // The pattern is cut at its first '?' and compared to the target without its query.
            // For example, "/quality-capability?queue={queue}" and
            // "/quality-capability?queue=Office" both give "/quality-capability".
            EXPECT_EQ(table.pathPattern.substr(0, table.pathPattern.find('?')), BridgeAPIRequestTarget::pathWithoutQuery(row.target));
        }
        // The classifier takes the raw request, not the parsed route, which is why a notFound row
        // can still be heavy.
        EXPECT_EQ(BridgeAPILocalHTTPWorkClassifier::classify(incoming), row.work);
        EXPECT_EQ(rawValue(BridgeAPIRouteHandler::auditEventName(route.key)), row.audit);
    }
}

// The interop routes share their audit names with the routes of the same kind: hello audits as a
// health check, validate as a ticket resolve, and upload and submit as an accepted submission.
TEST(BridgeAPIRouteTableTest, InteropRoutesHaveTheirSpecsPoolsAndAuditNames) {
    struct Row {
        Key key;
        std::string method;
        std::string path;
        Auth auth;
        Work work;
        std::string_view audit;
    };
    const std::vector<Row> rows{
        {Key::printTaskProtocolHello, "GET", "/interop/print-task/v1/hello", Auth::publicEndpoint, Work::light, "health_checked"},
        {Key::printTaskProtocolValidate, "POST", "/interop/print-task/v1/validate", Auth::bridgeTokenAtRouter, Work::heavy, "ticket_resolved"},
        {Key::printTaskProtocolUpload, "POST", "/interop/print-task/v1/upload", Auth::bridgeTokenAtRouter, Work::heavy, "submit_accepted"},
        {Key::printTaskProtocolSubmit, "POST", "/interop/print-task/v1/submit", Auth::bridgeTokenAtRouter, Work::light, "submit_accepted"},
        {Key::printTaskProtocolStatus, "POST", "/interop/print-task/v1/status", Auth::bridgeTokenAtRouter, Work::light, "job_status_read"},
        {Key::printTaskProtocolCancel, "POST", "/interop/print-task/v1/cancel", Auth::bridgeTokenAtRouter, Work::light,
         "job_cancel_accepted"},
    };
    // The interop specs are compared by position, so their order must match the rows.
    const auto interop = BridgeAPIRouteRegistry::printTaskInteropSpecs();
    ASSERT_EQ(interop.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.path);
        // An interop spec's path has no query placeholders, so it must equal the row's plain path.
        EXPECT_EQ(interop[index], (BridgeAPIRouteSpec{row.key, row.method, row.path, row.auth}));
        EXPECT_EQ(BridgeAPIRouteRegistry::routeSpec(row.key), interop[index]);
        // The "?x=1" suffix shows that an unknown query neither blocks matching nor changes the
        // pool.
        EXPECT_EQ(adapter.route(request(row.method, row.path + "?x=1")).key, row.key);
        EXPECT_EQ(BridgeAPILocalHTTPWorkClassifier::classify(request(row.method, row.path + "?x=1")), row.work);
        EXPECT_EQ(rawValue(BridgeAPIRouteHandler::auditEventName(row.key)), row.audit);
    }
}

// What each kind of route lets its body take: the uploads keep the server's limit and time-out, a
// JSON message route its message's cap, every route that reads no body a small limit.
TEST(BridgeAPIRouteTableTest, EveryRouteGetsTheBodyAllowanceOfWhatItReads) {
    // Each row gives a head and the byte cap its allowance must have, or none.
    struct Row {
        std::string method;
        std::string target;
        std::optional<std::int64_t> maximumBytes;  // none: the server's limit and time-out
    };
    // The upload routes get no allowance even with a query. Validate and cancel get the 262144
    // cap. Every other route gets 16384, including a GET on the upload path, because a wrong
    // method is not an upload.
    const std::vector<Row> rows{
        {"POST", "/submit/images", std::nullopt},
        {"POST", "/interop/print-task/v1/upload?x=1", std::nullopt},
        {"POST", "/render/pwg-raster", std::nullopt},
        {"POST", "/interop/print-task/v1/validate", 262144},
        {"POST", "/interop/print-task/v1/cancel", 262144},
        {"POST", "/pairing/token", 16384},
        {"POST", "/resolve-ticket", 16384},
        {"GET", "/submit/images", 16384},
        {"GET", "/health", 16384},
        {"POST", "/local-control/pairing/devices/remove?deviceID=a", 16384},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target);
        const auto allowance = BridgeAPIRequestBodyAllowance::forHead(request(row.method, row.target));
        // The presence of an allowance is checked first, so the dereferences below only happen
        // when both sides have a value.
        ASSERT_EQ(allowance.has_value(), row.maximumBytes.has_value());
        if (!allowance) continue;
        EXPECT_EQ(allowance->maximumBytes, *row.maximumBytes);
        // Every capped allowance expects the same 10000 ms time-out.
        EXPECT_EQ(allowance->timeoutMilliseconds, 10000);
    }
}

// A body's spool bytes count against the share of the token that sends it, read as the token screen
// reads it: padding a token never makes a second owner of it.
TEST(BridgeAPIRouteTableTest, OneTokenIsOneSpoolOwnerHoweverItIsPadded) {
    // The token header is set only when a token is given, so the lambda can test both a missing
    // header and a present one.
    const auto ownerOf = [](std::optional<std::string> token) {
        HTTPRequest head = request("POST", "/submit/images");
        if (token) head.headers["x-zephrin-bridge-token"] = *token;
        return BridgeAPIRequestBodyAllowance::spoolOwner(head);
    };
    const std::optional<std::string> owner = ownerOf("phone-token-0123456789abcdef0123456789");
    ASSERT_TRUE(owner.has_value());
    // The owner key must not contain the token's text.
    EXPECT_EQ(owner->find("phone-token"), std::string::npos) << "the key is no copy of the token";
    // Leading, trailing and multibyte padding around the same token all give the same owner.
    for (const std::string padded : {" phone-token-0123456789abcdef0123456789", "phone-token-0123456789abcdef0123456789\t",
                                     "phone-token-0123456789abcdef0123456789\xC2\xA0\xC2\xA0"})
        EXPECT_EQ(ownerOf(padded), owner) << padded;
    // A different token gets a different owner.
    EXPECT_NE(ownerOf("other-token-0123456789abcdef0123456789"), owner);
    // A head without the header, or with only whitespace in it, has no owner.
    EXPECT_EQ(ownerOf(std::nullopt), std::nullopt);
    EXPECT_EQ(ownerOf(" \t"), std::nullopt);
}

// The table starts with health, then interop hello, and ends with the disabled PDF submit. Past
// the first entry it follows key order.
TEST(BridgeAPIRouteTableTest, TheDiagnosticTableHoldsTwentyFiveSpecsAndTheFallbackRowsHaveNone) {
    const auto routes = BridgeAPIRouteRegistry::diagnosticSpecs();
    ASSERT_EQ(routes.size(), 25u);
    EXPECT_EQ(routes.front().key, Key::health);
    EXPECT_EQ(routes[1].key, Key::printTaskProtocolHello);
    EXPECT_EQ(routes.back().key, Key::disabledPDFSubmit);
    // Every key but the two fallbacks, in key order.
    std::size_t index = 0;
    // `index` advances only for real keys, so the fallbacks are skipped without leaving gaps in
    // the table.
    for (const Key key : allBridgeAPIRouteKeys) {
        if (key == Key::unparsed || key == Key::notFound) continue;
        EXPECT_EQ(routes[index++].key, key) << rawValue(key);
    }

    // Both fallbacks share a wildcard public spec and the route_not_found audit.
    for (const Key key : {Key::notFound, Key::unparsed}) {
        SCOPED_TRACE(std::string(rawValue(key)));
        EXPECT_EQ(BridgeAPIRouteRegistry::routeSpec(key), (BridgeAPIRouteSpec{key, "*", "*", Auth::publicEndpoint}));
        EXPECT_EQ(rawValue(BridgeAPIRouteHandler::auditEventName(key)), "route_not_found");
    }
    // Patterns keep their query placeholders, named in braces, in the order the query lists them.
    EXPECT_EQ(BridgeAPIRouteRegistry::routeSpec(Key::qualityCapability).pathPattern, "/quality-capability?queue={queue}");
    EXPECT_EQ(BridgeAPIRouteRegistry::routeSpec(Key::jobCancel).pathPattern, "/jobs/cancel?queue={queue}&jobID={jobID}");
}

// Only a key's exact raw name gives that key. A different case, snake case, the empty string and
// an all-lowercase name give none, and every key round-trips through its raw name.
TEST(BridgeAPIRouteTableTest, KeysAreBuiltFromTheirExactNamesOnly) {
    EXPECT_EQ(bridgeAPIRouteKeyFromRawValue("jobStatus"), Key::jobStatus);
    for (const std::string_view text : {"JobStatus", "job_status", "", "jobstatus"}) EXPECT_EQ(bridgeAPIRouteKeyFromRawValue(text), std::nullopt) << text;
    for (const Key key : allBridgeAPIRouteKeys) EXPECT_EQ(bridgeAPIRouteKeyFromRawValue(rawValue(key)), key);
}

// A configured health path replaces "/health" for matching, with any query ignored. The registry
// spec still reports "/health".
TEST(BridgeAPIRouteTableTest, TheHealthSpecKeepsItsSharedPathWhenAnotherHealthPathIsConfigured) {
    const BridgeAPIInputAdapter moved{"/status/ping"};
    EXPECT_EQ(moved.route(request("GET", "/status/ping?x=1")).key, Key::health);
    EXPECT_EQ(moved.route(request("GET", "/health")).key, Key::notFound);
    EXPECT_EQ(BridgeAPIRouteRegistry::routeSpec(Key::health).pathPattern, "/health");
}

// With no text the version is 2. Text is read as a whole signed integer with at most one leading
// sign; anything else falls back to 2. That includes empty text, words, decimals, leading spaces,
// two signs, a bare sign and a value too large to read.
TEST(BridgeAPIRouteTableTest, TheFallbackStatusSchemaVersionIsTwoUnlessTheTextIsANumber) {
    EXPECT_EQ(BridgeAPIWireConstants::Fallback::statusSchemaVersion(), 2);
    EXPECT_EQ(BridgeAPIWireConstants::Fallback::statusSchema(), "2");
    const std::vector<std::pair<std::string_view, std::int64_t>> cases{
        {"3", 3}, {"+7", 7}, {"-1", -1}, {"", 2}, {"two", 2}, {"2.0", 2}, {" 3", 2}, {"+-3", 2}, {"99999999999999999999", 2}, {"+", 2}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(BridgeAPIWireConstants::Fallback::statusSchemaVersion(text), expected) << text;
}

TEST(BridgeAPIInputAdapterTest, PayloadsComeFromTheQueryAsEachRouteReadsIt) {
    struct Row {
        std::string method;
        std::string target;
        BridgeAPIRoute expected;
    };
    // An intent is given only for rows expected to carry one; otherwise the route holds none.
    const auto quality = [](std::string queue, bool refresh, bool options, std::optional<PrintQualityIntent> intent = std::nullopt) {
        return BridgeAPIRoute{Key::qualityCapability, BridgeAPIQualityCapabilityRoute{std::move(queue), refresh, options, std::move(intent)}};
    };
    const auto job = [](Key key, std::string queue, std::string jobID) {
        return BridgeAPIRoute{key, BridgeAPIJobRouteIdentifiers{std::move(queue), std::move(jobID)}};
    };
    // load_devices defaults to false when absent.
    const auto status = [](bool load) { return BridgeAPIRoute{Key::localPairingStatus, BridgeAPILocalPairingStatusRoute{load}}; };
    // Holds the single optional query value that the capability refresh and device removal routes
    // read.
    const auto optionalValue = [](Key key, std::optional<std::string> value) { return BridgeAPIRoute{key, BridgeAPIOptionalQueryValue{value}}; };
    // In these rows the quality queue is trimmed, but job and refresh queues are not. Refresh
    // counts only as "1", while include_options accepts "1". A '+' stays literal, and a fragment
    // is dropped. An intent appears only when a print quality is given, defaulting to not
    // borderless, "fill" and "auto". A non-blank snake_case value wins over camelCase. The last of
    // a repeated key wins, even a bare one without a value. load_devices accepts "TRUE" and "YES"
    // in any case, but not " 1" or "2".
    const std::vector<Row> rows{
        {"GET", "/health?x=1", {Key::health, {}}},
        {"GET", "/quality-capability?queue=%20Office%20", quality("Office", false, false)},
        {"GET", "/quality-capability?queue=A&refresh=true&include_options=1", quality("A", false, true)},
        {"GET", "/quality-capability?queue=A&refresh=1", quality("A", true, false)},
        {"GET", "/quality-capability?queue=A+B#frag", quality("A+B", false, false)},
        {"GET", "/quality-capability?queue=A&paper_size=A4&paperSize=Letter&paper_type=glossy&printQuality=best",
         quality("A", false, false, PrintQualityIntent{"A4", "glossy", "best", false, "fill", "auto"})},
        {"GET", "/quality-capability?queue=A&paper_size=%20&paperSize=Letter&paperType=plain&print_quality=draft&use_borderless=no&uses_borderless_media=%20Yes&fitMode=fit&paper_orientation=landscape",
         quality("A", false, false, PrintQualityIntent{"Letter", "plain", "draft", true, "fit", "landscape"})},
        {"GET", "/quality-capability?queue=A&paper_size=A4&paper_type=glossy", quality("A", false, false)},
        {"GET", "/jobs/status?queue=%20&jobID=7", job(Key::jobStatus, " ", "7")},
        {"GET", "/jobs/status?queue=A&queue=B&jobID=1", job(Key::jobStatus, "B", "1")},
        {"POST", "/jobs/cancel?jobID=%E4%BB%BB%E5%8A%A1&queue=Office", job(Key::jobCancel, "Office", "任务")},
        {"GET", "/local-control/pairing/status?load_devices=TRUE", status(true)},
        {"GET", "/local-control/pairing/status?load_devices=YES", status(true)},
        {"GET", "/local-control/pairing/status?load_devices=%201", status(false)},
        {"GET", "/local-control/pairing/status?load_devices=2", status(false)},
        {"GET", "/local-control/pairing/status", status(false)},
        {"POST", "/local-control/printers/capability/refresh", optionalValue(Key::localPrinterCapabilityRefresh, std::nullopt)},
        {"POST", "/local-control/printers/capability/refresh?queue=", optionalValue(Key::localPrinterCapabilityRefresh, "")},
        {"POST", "/local-control/printers/capability/refresh?queue=%20A", optionalValue(Key::localPrinterCapabilityRefresh, " A")},
        {"POST", "/local-control/pairing/devices/remove?deviceID=ana-phone", optionalValue(Key::localPairingRemoveDevice, "ana-phone")},
        {"POST", "/local-control/pairing/devices/remove?deviceID=a&deviceID", optionalValue(Key::localPairingRemoveDevice, std::nullopt)},
        // A target that is no valid URL has no query.
        {"POST", "/local-control/pairing/devices/remove?deviceID=%zz", optionalValue(Key::localPairingRemoveDevice, std::nullopt)},
        // A value that does not decode to UTF-8 counts as one without a value.
        {"POST", "/local-control/pairing/devices/remove?deviceID=%FF", optionalValue(Key::localPairingRemoveDevice, std::nullopt)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target);
        EXPECT_EQ(adapter.route(request(row.method, row.target)), row.expected);
    }
}

// Each target is written as "METHOD target" and split at the first space. Whether the jobID is
// missing or empty, or the last queue has no value, parsing must throw the missing-job-query
// error.
TEST(BridgeAPIInputAdapterTest, JobRoutesWithoutBothIdentifiersFailToParse) {
    for (const std::string target : {"GET /jobs/status?queue=A", "GET /jobs/status?queue=A&jobID=", "GET /jobs/status?queue=A&queue&jobID=1",
                                     "GET /jobs/status", "POST /jobs/cancel?jobID=1"}) {
        SCOPED_TRACE(target);
        const std::size_t space = target.find(' ');
        try {
            adapter.route(request(target.substr(0, space), target.substr(space + 1)));
            // Reached only when parsing did not throw.
            ADD_FAILURE() << "parsed";
        } catch (const BridgeError& error) {
            EXPECT_EQ(error.errorCase(), BridgeError::Case::missingJobStatusQuery);
        }
    }
}

TEST(BridgeAPIInputAdapterTest, ThePathWithoutQueryIsTheFirstRunOfCharactersBeforeAQuestionMark) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"/jobs/status?queue=A", "/jobs/status"}, {"/health?", "/health"}, {"?x", "x"}, {"??x?y", "x"}, {"", ""}, {"???", ""}, {"/a", "/a"}};
    for (const auto& [target, path] : cases) EXPECT_EQ(BridgeAPIRequestTarget::pathWithoutQuery(target), path) << target;
}

// Accepted: any 127.x dotted quad, with a port or a trailing dot, "localhost" in any case with
// whitespace trimmed, "::1", and IPv4-mapped loopback in any case. Rejected: leading-zero,
// out-of-range, signed or short octets, a bracketed "::1", a port after "::1" or "localhost",
// other networks, blank text and no value.
TEST(BridgeAPILocalControlPolicyTest, LoopbackAddressesAreTheLocalhostNamesAndIPv4Loopback) {
    for (const char* address : {"127.0.0.1", "127.255.255.254", "127.0.0.1:8080", "  LOCALHOST \n", "::1", "::ffff:127.0.0.1",
                                      "::FFFF:127.1.2.3", "127.0.0.1."})
        EXPECT_TRUE(BridgeAPILocalControlPolicy::isLoopback(address)) << address;
    for (const std::optional<std::string>& address : std::vector<std::optional<std::string>>{
             "127.0.0.01", "127.0.0.256", "127.1", "128.0.0.1", "[::1]", "::1:8080", "localhost:8080", "", "  ", std::nullopt, "192.168.1.20",
             "::ffff:10.0.0.1", "127.0.0.-1", "127.0.0.+1"})
        EXPECT_FALSE(BridgeAPILocalControlPolicy::isLoopback(address)) << address.value_or("(none)");
}

// A request is browser-borne when it has any origin header, even one naming its own host or
// "null". It also is when its host is not loopback: a foreign name, a loopback name used as a
// prefix, a doubled port, an unclosed bracket or an empty value. A missing host or a loopback
// host, with or without a port, is not.
TEST(BridgeAPILocalControlPolicyTest, ABrowserIsKnownByItsOriginOrAForeignHost) {
    struct Row {
        std::map<std::string, std::string> headers;
        bool browserBorne;
    };
    const std::vector<Row> rows{
        {{}, false},
        {{{"host", "127.0.0.1:52341"}}, false},
        {{{"host", "127.0.0.1"}}, false},
        {{{"host", "localhost:52341"}}, false},
        {{{"host", "LocalHost"}}, false},
        {{{"host", "[::1]:52341"}}, false},
        {{{"host", "127.8.9.10:80"}}, false},
        {{{"host", "evil.example:52341"}}, true},
        {{{"host", "localhost.evil.example"}}, true},
        {{{"host", "127.0.0.1.evil.example"}}, true},
        {{{"host", "192.168.1.20:52341"}}, true},
        {{{"host", "localhost:80:80"}}, true},
        {{{"host", "[::1"}}, true},
        {{{"host", ""}}, true},
        {{{"host", "127.0.0.1:52341"}, {"origin", "http://127.0.0.1:52341"}}, true},
        {{{"origin", "null"}}, true},
    };
    for (const Row& row : rows) {
        HTTPRequest incoming = request("POST", "/local-control/pairing/enable");
        incoming.headers = row.headers;
        // Joins the row's headers into one line so a failing row can be told apart.
        std::string trace;
        for (const auto& [name, value] : row.headers) trace += name + ": " + value + "; ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(BridgeAPILocalControlPolicy::isBrowserBorne(incoming), row.browserBorne);
    }
}

} // namespace
} // namespace zephrin

/*
 * Tests BridgePrinterDeviceMatcher's reading of CUPS device URIs. It covers DNS-SD service
 * identities and socket endpoints, both normalised when made; probe endpoints guessed from service
 * names; name-based matching of endpoints to services; whether two device URIs name the same
 * device; the classification of printer-state-reason keywords; and that text which is not UTF-8
 * breaks none of these.
 */
#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zephrin {

// GoogleTest finds these printers through argument-dependent lookup, so they must sit in namespace
// zephrin beside the types. They make failure messages show host and port, or name and type.
void PrintTo(const BridgeSocketEndpoint& endpoint, std::ostream* out) { *out << endpoint.host() << ":" << endpoint.port(); }
void PrintTo(const BridgeDNSSDServiceIdentity& identity, std::ostream* out) { *out << identity.name() << " " << identity.type(); }

namespace {

using namespace BridgePrinterDeviceMatcher;

TEST(BridgePrinterDeviceMatcherTest, ReadsDNSSDServiceIdentities) {
    struct Case {
        const char* uri;
        std::optional<BridgeDNSSDServiceIdentity> identity;
    };
    // Only the _ipp, _ipps, _pdl-datastream and _printer types over _tcp are read. The name is
    // percent-decoded and lower-cased, and scheme, type and domain match without case. A URI
    // ending at the domain with no slash, an _http service, a blank name or another scheme gives
    // none.
    const std::vector<Case> cases{
        {"dnssd://EPSON%20XP-8700%20Series._ipp._tcp.local./?uuid=1", BridgeDNSSDServiceIdentity("epson xp-8700 series", "_ipp._tcp")},
        {"dnssd://EPSON%20XP-8700%20Series._ipp._tcp.local.", std::nullopt},
        {"dnssd://Office._ipps._tcp.local/", BridgeDNSSDServiceIdentity("office", "_ipps._tcp")},
        {"DNSSD://Office._IPP._TCP.LOCAL/", BridgeDNSSDServiceIdentity("office", "_ipp._tcp")},
        {"dnssd://EPSON-ABC123._pdl-datastream._tcp.local/", BridgeDNSSDServiceIdentity("epson-abc123", "_pdl-datastream._tcp")},
        {"dnssd://Lab._printer._tcp.local/?x", BridgeDNSSDServiceIdentity("lab", "_printer._tcp")},
        {"dnssd://Lab._http._tcp.local/", std::nullopt},
        {"dnssd://%20/", std::nullopt},
        {"ipp://Office._ipp._tcp.local/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dnssdServiceIdentity(c.uri), c.identity) << c.uri;
}

TEST(BridgePrinterDeviceMatcherTest, IdentitiesAndEndpointsNormaliseWhenMade) {
    // Names lose their surrounding whitespace and their case, and types also lose leading and
    // trailing dots. Canonically equivalent spellings of a name are equal.
    EXPECT_EQ(BridgeDNSSDServiceIdentity("  Office Printer\n", "._IPP._tcp. "), BridgeDNSSDServiceIdentity("office printer", "_ipp._tcp"));
    EXPECT_EQ(BridgeDNSSDServiceIdentity("Caf\xC3\xA9", "_ipp._tcp"), BridgeDNSSDServiceIdentity("cafe\xCC\x81", "_ipp._tcp"));
    EXPECT_EQ(BridgeSocketEndpoint(" Printer.LOCAL ", 9100), BridgeSocketEndpoint("printer.local", 9100));
    EXPECT_NE(BridgeSocketEndpoint("printer.local", 9100), BridgeSocketEndpoint("printer.local", 9101));
    // Hashing follows the normalised equality: "A" and "a" on port 1 are one endpoint, so three
    // inputs make two set entries.
    const std::unordered_set<BridgeSocketEndpoint> endpoints{{"A", 1}, {"a", 1}, {"a", 2}};
    EXPECT_EQ(endpoints.size(), 2u);
    const std::unordered_set<BridgeDNSSDServiceIdentity> identities{{"A", "_ipp._tcp"}, {"a ", "_ipp._tcp."}};
    EXPECT_EQ(identities.size(), 1u);
}

TEST(BridgePrinterDeviceMatcherTest, ReadsSocketEndpoints) {
    struct Case {
        const char* uri;
        std::optional<BridgeSocketEndpoint> endpoint;
    };
    // The port defaults to 9100. It may carry a leading + but no blank, and any value from 0
    // through 65535 is accepted. The host is lower-cased and trimmed but not percent-decoded, so
    // "%20" stays while a blank host fails. An IPv6 host needs brackets, which are dropped.
    // Anything after the closing bracket other than ':' or '/' fails, as does an unbracketed IPv6
    // address.
    const std::vector<Case> cases{
        {"socket://192.168.1.20", BridgeSocketEndpoint("192.168.1.20", 9100)},
        {"SOCKET://Printer.LOCAL:9101/queue", BridgeSocketEndpoint("printer.local", 9101)},
        {"socket://printer:+9102?waiteof=false", BridgeSocketEndpoint("printer", 9102)},
        {"socket://printer:0", BridgeSocketEndpoint("printer", 0)},
        {"socket://printer:65535", BridgeSocketEndpoint("printer", 65535)},
        {"socket://printer:65536", std::nullopt},
        {"socket://printer:abc", std::nullopt},
        {"socket://printer: 9100", std::nullopt},
        {"socket://", std::nullopt},
        {"socket://%20:9100", BridgeSocketEndpoint("%20", 9100)},
        {"socket:// :9100", std::nullopt},
        {"socket://[fe80::1]:9101", BridgeSocketEndpoint("fe80::1", 9101)},
        {"socket://[FE80::1]/raw", BridgeSocketEndpoint("fe80::1", 9100)},
        {"socket://[fe80::1]x", std::nullopt},
        {"socket://[]:9100", std::nullopt},
        {"socket://[fe80::1:9100", std::nullopt},
        {"socket://fe80::1", std::nullopt},
        {"ipp://printer:631", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(socketEndpoint(c.uri), c.endpoint) << c.uri;
}

TEST(BridgePrinterDeviceMatcherTest, GuessesProbeCandidatesFromServiceNames) {
    using Endpoints = std::vector<BridgeSocketEndpoint>;
    // Each candidate is a .local host on port 9100. The order is the whole name run together
    // without spaces or dashes, then the first word joined to the last "-" piece, then that last
    // piece alone, with duplicates dropped. For "Canon MX920 series-2" this gives
    // canonmx920series2, canon2 and 2. For EPSON-ABC123 the second candidate repeats the first and
    // is dropped.
    EXPECT_EQ(socketEndpointCandidates("dnssd://EPSON-ABC123._pdl-datastream._tcp.local/"),
              (Endpoints{{"epsonabc123.local", 9100}, {"abc123.local", 9100}}));
    EXPECT_EQ(socketEndpointCandidates("dnssd://Canon%20MX920%20series-2._pdl-datastream._tcp.local/"),
              (Endpoints{{"canonmx920series2.local", 9100}, {"canon2.local", 9100}, {"2.local", 9100}}));
    // A name without "-" is its own first and last piece, so it is also tried doubled.
    EXPECT_EQ(socketEndpointCandidates("dnssd://Lab._pdl-datastream._tcp.local/"),
              (Endpoints{{"lab.local", 9100}, {"lablab.local", 9100}}));
    // A socket URI is its own single candidate, while an _ipp service or another scheme gives
    // none.
    EXPECT_EQ(socketEndpointCandidates("socket://10.0.0.5:9101"), (Endpoints{{"10.0.0.5", 9101}}));
    EXPECT_TRUE(socketEndpointCandidates("dnssd://EPSON-ABC123._ipp._tcp.local/").empty());
    EXPECT_TRUE(socketEndpointCandidates("usb://EPSON/XP-8700").empty());
}

TEST(BridgePrinterDeviceMatcherTest, MatchesEndpointsToServicesByTheirNames) {
    struct Case {
        const char* host;
        const char* service;
        bool matches;
    };
    // Against the service name EPSON ABC123, a host equal to the name run together, or to its last
    // word, matches, and a shared word such as printer5 is enough. Yet abc against abc, 1234
    // against 12345, and unrelated names do not match, and only these outcomes are pinned.
    const std::vector<Case> cases{
        {"epsonabc123.local", "EPSON ABC123", true},
        {"ABC123.LOCAL", "EPSON ABC123", true},
        {"abc.local", "abc", false},
        {"xyz-printer5.local", "office printer5", true},
        {"host12345", "other67890", false},
        {"epson.local.local", "EPSON", true},
        {"1234.local", "12345", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(socketEndpointLikelyMatches(BridgeSocketEndpoint(c.host, 9100), BridgeDNSSDServiceIdentity(c.service, "_ipp._tcp")),
                  c.matches)
            << c.host << " / " << c.service;
}

TEST(BridgePrinterDeviceMatcherTest, DecidesWhetherTwoDeviceURIsAreTheSameDevice) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // When both URIs carry a serial, the serials decide, compared without case. The value is
    // everything after the first '=', so "=1" matches "=1" across different hosts. Otherwise the
    // URIs compare without their query, after percent-decoding, trimming, lower-casing and
    // dropping a trailing slash. This is why dnssd URIs differing only in uuid match, while _ipp
    // and _ipps do not.
    const std::vector<Case> cases{
        {"usb://EPSON/XP-8700?serial=X123", "usb://epson/XP-8700/", true},
        {"usb://A?serial=x123", "usb://B?SERIAL=X123", true},
        {"usb://A?serial=1", "usb://B?serial=2", false},
        {"usb://A?serial=", "usb://B?serial=", false},
        {"usb://A?serial==1", "usb://B?serial==1", true},
        {"usb://EPSON%20X", " usb://epson x/ ", true},
        {"dnssd://Office._ipp._tcp.local./?uuid=1", "dnssd://office._ipp._tcp.local/?uuid=2", true},
        {"dnssd://Office._ipp._tcp.local/", "dnssd://Office._ipps._tcp.local/", false},
        {"usb://A", "usb://B", false},
        {"usb://A?serial=1", "usb://B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(liveDeviceURIsMatch(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(BridgePrinterDeviceMatcherTest, SurvivesTextThatIsNotUTF8) {
    // Each malformed string must still match itself and yield candidates without throwing.
    for (const char* uri : {"socket://\xFF\xFE:9100/", "dnssd://\xC3._ipp._tcp.local/", "usb://%FF%FE?serial=\xE6\x89", "\xF0\x9F"}) {
        EXPECT_TRUE(liveDeviceURIsMatch(uri, uri)) << uri;
        socketEndpointCandidates(uri);
    }
    // A host made of invalid bytes is still read as an endpoint.
    EXPECT_TRUE(socketEndpoint("socket://\xFF\xFE:9100/").has_value());
}

TEST(BridgePrinterDeviceMatcherTest, ClassifiesPrinterStateReasons) {
    struct Case {
        std::vector<std::string> reasons;
        bool connection, actionableWhileIdle, actionableWhileBusy, attention;
    };
    // Reason entries are split at commas and line breaks, and keywords are read without case, with
    // '_' taken as '-'. offline-report is a connection issue that counts as actionable only when
    // the second argument is false. offline and connecting-to-device count either way.
    // media-empty-error and offline-report-warning count as nothing.
    const std::vector<Case> cases{
        {{}, false, false, false, false},
        {{"MEDIA_EMPTY"}, false, false, false, true},
        {{"none, paused"}, false, false, false, true},
        {{"media-empty-error"}, false, false, false, false},
        {{"offline-report"}, true, false, true, false},
        {{"offline"}, true, true, true, false},
        {{"Connecting_To_Device"}, true, true, true, false},
        {{"none", "printer-unreachable\ncover-open"}, true, true, true, true},
        {{"offline-report-warning"}, false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.reasons);
        EXPECT_EQ(hasConnectionIssueReason(c.reasons), c.connection) << label;
        EXPECT_EQ(hasActionableConnectionIssueReason(c.reasons, true), c.actionableWhileIdle) << label;
        EXPECT_EQ(hasActionableConnectionIssueReason(c.reasons, false), c.actionableWhileBusy) << label;
        EXPECT_EQ(hasAttentionReason(c.reasons), c.attention) << label;
    }
}

} // namespace
} // namespace zephrin

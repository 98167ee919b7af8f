// Turns an HTTP request into a parsed route of the bridge API: the method and the path without its
// query are matched exactly against the routes in a fixed order, and the query items a route needs
// become its payload. Also reads a phone's print-quality intent from a query. Pure functions of
// their arguments; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRoute.hpp"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// Query items by name: percent-decoded ("+" stays "+"), the later of two items with a value wins, an
// item without "=" removes any earlier entry of its name.
using BridgeAPIQueryItems = std::map<std::string, std::string, std::less<>>;

namespace BridgeAPIRequestTarget {

// The first run of characters that are not "?": "/jobs/status?queue=A" gives "/jobs/status",
// "?x" gives "x", an empty or all-"?" target gives "".
std::string_view pathWithoutQuery(std::string_view target);

// The query items of a request target read as the path and query of a URL; empty when the target
// is not a valid URL or has no query. An item whose name or value does not decode to UTF-8 counts
// as one without a value.
BridgeAPIQueryItems queryItems(std::string_view target);

} // namespace BridgeAPIRequestTarget

class BridgeAPIQualityIntentQueryReader {
public:
    explicit BridgeAPIQualityIntentQueryReader(const BridgeAPIQueryItems& items) : items_(items) {}

    // The intent of the query: paper size, paper type and print quality are required (first
    // non-blank value of each pair of names, trimmed); borderless when either borderless name holds a
    // truthy value; fit mode and orientation default to "fill" and "auto". None without the three.
    std::optional<PrintQualityIntent> intent() const;

private:
    // The trimmed value of the first name whose trimmed value is not empty; none otherwise.
    std::optional<std::string> firstValue(std::initializer_list<std::string_view> names) const;

    const BridgeAPIQueryItems& items_;
};

struct BridgeAPIInputAdapter {
    std::string healthPath;  // the runtime defaults' health path

    // The route of request. Throws BridgeError::missingJobStatusQuery for "GET" "/jobs/status" and
    // "POST" "/jobs/cancel" without a non-empty "queue" and "jobID"; every other request parses,
    // to notFound when nothing matches (a known path with another method included).
    BridgeAPIRoute route(const HTTPRequest& request) const;

    // The print-task route of a method and a path without its query: "GET" and the hello path, or
    // "POST" and one of the five other paths, compared exactly; none for anything else.
    static std::optional<BridgeAPIRouteKey> printTaskInteropRoute(std::string_view method, std::string_view path);
};

} // namespace zephrin

/*
 * Sorts a request into a work class by its method and its path without the query. GET health is
 * immediate, the listed heavy POST routes and GET quality capability are heavy, and every other
 * request is light.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"

#include <algorithm>
#include <array>

namespace zephrin::BridgeAPILocalHTTPWorkClassifier {

namespace {
namespace Path = BridgeAPIConstants::Path;
namespace Method = BridgeAPIConstants::Method;

// Interop validation asks CUPS and an upload hashes up to a whole unit: heavy like their image-bundle
// counterparts.
constexpr std::array<std::string_view, 5> heavyPostPaths{
    Path::renderPWGRaster, Path::resolveTicket, Path::submitImages, Path::printTaskProtocolValidate, Path::printTaskProtocolUpload};
} // namespace

LocalHTTPServerWorkClass classify(const HTTPRequest& request) {
    // The query is removed before matching, so "/health?probe=1" still matches health.
    const std::string_view path = BridgeAPIRequestTarget::pathWithoutQuery(request.path);
    // The method must match exactly, so a HEAD request on the health path falls through to light.
    if (request.method == Method::get && path == Path::health) return LocalHTTPServerWorkClass::immediate;
    const bool isHeavy = (request.method == Method::post && std::ranges::find(heavyPostPaths, path) != heavyPostPaths.end()) ||
                         (request.method == Method::get && path == Path::qualityCapability);
    return isHeavy ? LocalHTTPServerWorkClass::heavy : LocalHTTPServerWorkClass::light;
}

// This wraps the plain function classify in the server's classifier type, so no state is captured.
LocalHTTPServerWorkClassifier classifier() { return {classify}; }

} // namespace zephrin::BridgeAPILocalHTTPWorkClassifier

/*
 * Chooses each bridge API request's body allowance from its head, and names the spool owner of
 * that body. forHead matches the method and the query-free path against two fixed path lists.
 * spoolOwner keys the body to the digest of its device token.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestBodyAllowance.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace zephrin::BridgeAPIRequestBodyAllowance {

namespace {
namespace Path = BridgeAPIConstants::Path;
namespace Method = BridgeAPIConstants::Method;

// The POST routes whose bodies keep the server's own limit and time-out.
constexpr std::array<std::string_view, 3> wholeBodyPostPaths{Path::submitImages, Path::printTaskProtocolUpload, Path::renderPWGRaster};
constexpr std::array<std::string_view, 4> messagePostPaths{Path::printTaskProtocolValidate, Path::printTaskProtocolSubmit,
                                                           Path::printTaskProtocolStatus, Path::printTaskProtocolCancel};
} // namespace

std::optional<LocalHTTPRequestBodyAllowance> forHead(const HTTPRequest& head) {
    const std::string_view path = BridgeAPIRequestTarget::pathWithoutQuery(head.path);
    // The whole-body list is checked first. Any other POST or method, GET included, falls through
    // to the small limits below.
    if (head.method == Method::post && std::ranges::find(wholeBodyPostPaths, path) != wholeBodyPostPaths.end()) return std::nullopt;
    if (head.method == Method::post && std::ranges::find(messagePostPaths, path) != messagePostPaths.end())
        return LocalHTTPRequestBodyAllowance{BridgeAPIPrintTaskInterop::messageByteCap, smallBodyTimeoutMilliseconds};
    return LocalHTTPRequestBodyAllowance{bodilessRouteLimitBytes, smallBodyTimeoutMilliseconds};
}

std::optional<std::string> spoolOwner(const HTTPRequest& head) {
    // Trimmed as the token screen trims it, so that one token is one owner however it is padded; the
    // digest, not the token, since the key outlives the request while the body is held.
    const std::optional<std::string> token =
        BridgePairingTokenSecurity::normalizedToken(head.headerValue(BridgeAPIConstants::Header::bridgeToken));
    // A head with no token, or one that normalizedToken rejects, has no spool owner.
    if (!token) return std::nullopt;
    return BridgePairingTokenSecurity::tokenDigest(*token);
}

} // namespace zephrin::BridgeAPIRequestBodyAllowance

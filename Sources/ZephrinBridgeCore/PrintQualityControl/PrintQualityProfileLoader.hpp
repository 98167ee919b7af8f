// Decodes a quality profile from its resource, falling back to the compiled profile on any failure
// and recording why. Stateless apart from the failure record; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResource.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"

#include <exception>
#include <string>

namespace zephrin::PrintQualityProfileLoader {

// The profile decoded from the provider's bytes by Profile::decode, or fallback() when the resource
// is missing, unreadable or not a valid profile; the failure is recorded, never raised.
template <class Profile, class Fallback>
Profile decode(PrintQualityProfileResource resource, const PrintQualityProfileResourceProviding& provider, Fallback fallback) {
    try {
        return Profile::decode(provider.data(resource));
    } catch (const PrintQualityProfileResourceError& error) {
        PrintQualityProfileResourceDiagnostics::record(error.what());
    } catch (const std::exception& error) {
        PrintQualityProfileResourceDiagnostics::record("Invalid " + std::string(rawValue(resource)) + ".json: " + error.what());
    }
    return fallback();
}

// Locates the core resource bundle and loads both process profiles, for the service to call once
// before it accepts requests, so that a missing bundle stops it at start-up rather than in the middle
// of a request. Throws BridgeCoreResourceBundleError when the bundle cannot be found; a missing or
// invalid profile is recorded and replaced by its compiled fallback as on any first use.
void loadProcessProfiles();

} // namespace zephrin::PrintQualityProfileLoader

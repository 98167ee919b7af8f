/*
 * Builds ticket strategy profiles from JSON text, from a resource provider (with the compiled
 * profile as the fallback) or from code, and answers strategy lookups by driver family. decode
 * checks the top-level keys and hands each member of "strategies" to decodeEntry, which adds the
 * family name to any error it rethrows. The catalog namespace loads the process's profile once,
 * through a function-local static, on the first call to any of its functions, and every later call
 * reads that same object. A lookup for a family without an entry falls back first to the
 * "fallback" entry and then to the built-in constants below, recording each gap.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketStrategyCatalog.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeCoreResourceBundle.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileLoader.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {
using namespace json_decoding;
using Profile = PrintQualityTicketStrategyProfile;

namespace {

// Used only when the profile has neither the family's entry nor a "fallback" entry; these are the
// same values as the compiled profile's "fallback" entry.
constexpr std::string_view builtInFallbackStrategyID = "fallback-ipp-photo-v1";
constexpr std::string_view builtInFallbackMappingSource = "fallback";

// One strategy entry; throws JSONDecodingError naming the family on any fault.
Profile::StrategyEntry decodeEntry(const JSON& json, const std::string& family) {
    // The try block covers every step, including the nested assignments, so any fault comes out as
    // "strategies: <family>: " followed by the inner message.
    try {
        requireObject(json, family);
        Profile::StrategyEntry entry;
        entry.strategyID = requireString(json, "strategyID");
        entry.mappingSource = requireString(json, "mappingSource");
        const JSON& assignments = requireValue(json, "fixedAssignments");
        // requireValue only proves that the key is present, so the array type is checked here.
        if (!assignments.is_array()) throw JSONDecodingError("\"fixedAssignments\": expected an array");
        // Assignments keep their file order and repeated keys are not merged; a later set of the
        // same key replaces the earlier value when the ticket is built.
        for (const JSON& assignment : assignments) {
            requireObject(assignment, "fixedAssignments");
            entry.fixedAssignments.push_back({requireString(assignment, "key"), requireString(assignment, "value")});
        }
        return entry;
    } catch (const JSONDecodingError& error) {
        throw JSONDecodingError("strategies: " + family + ": " + error.what());
    }
}

// The strategies compiled into the service, one per driver family.
Profile makeFallback() {
    Profile p;
    p.schemaVersion = 1;
    p.fallbackReasons.borderlessPageSizeNotFound = "borderless-page-size-not-found";
    // Every compiled entry has an empty fixedAssignments list, so the compiled profile adds no
    // fixed options; "epson-epij" shares the "generic-cups" mapping source.
    p.strategies = {{"epson-epij", {"epson-epij-photo-v1", "generic-cups", {}}},
                    {"generic-cups", {"generic-cups-photo-v1", "generic-cups", {}}},
                    {"fallback", {"fallback-ipp-photo-v1", "fallback", {}}}};
    return p;
}

// The strategy of an entry, for the family that was asked for.
PrintQualityTicketStrategy strategyFrom(PrintQualityDriverFamily family, const Profile::StrategyEntry& entry) {
    // The requested family is stored, not the family whose entry was found, so a strategy served
    // from the "fallback" entry still reports the family that was asked for.
    return {family, entry.strategyID, entry.mappingSource, entry.fixedAssignments};
}

} // namespace

// Keys are checked in this order, so the first missing or mistyped key decides the error. An empty
// "strategies" object is accepted, and then every lookup ends at the built-in fallback.
Profile Profile::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "ticket strategy profile");
    Profile p;
    p.schemaVersion = requireInt64(root, "schemaVersion");
    const JSON& reasons = requireValue(root, "fallbackReasons");
    requireObject(reasons, "fallbackReasons");
    p.fallbackReasons.borderlessPageSizeNotFound = requireString(reasons, "borderlessPageSizeNotFound");
    const JSON& strategies = requireValue(root, "strategies");
    requireObject(strategies, "strategies");
    // One bad entry fails the whole decode; no partial profile is returned.
    for (const auto& [family, entry] : strategies.items()) p.strategies.emplace(family, decodeEntry(entry, family));
    return p;
}

// C++ initialises a function-local static once, even when several threads call at the same time,
// so the compiled profile is built only on the first call.
const Profile& Profile::fallback() {
    static const Profile compiled = makeFallback();
    return compiled;
}

Profile Profile::load(const PrintQualityProfileResourceProviding& provider) {
    // The lambda returns a copy of the compiled profile, so the caller owns the result whichever
    // path the loader takes.
    return PrintQualityProfileLoader::decode<Profile>(resource, provider, [] { return fallback(); });
}

Profile Profile::load() {
    return load(BundlePrintQualityProfileResourceProvider(BridgeCoreResourceBundle::sharedOrExit()));
}

PrintQualityTicketStrategy Profile::strategy(PrintQualityDriverFamily family) const {
    const std::string_view name = rawValue(family);
    // The map's std::less<> comparator allows lookup by string_view without building a
    // std::string.
    if (const auto it = strategies.find(name); it != strategies.end()) return strategyFrom(family, it->second);
    if (const auto it = strategies.find(rawValue(PrintQualityDriverFamily::fallback)); it != strategies.end()) {
        // This is recorded on every lookup that reaches this branch, so a family that is asked for
        // often records the same message repeatedly.
        PrintQualityProfileResourceDiagnostics::record("Missing ticket strategy for " + std::string(name));
        return strategyFrom(family, it->second);
    }
    PrintQualityProfileResourceDiagnostics::record("Missing fallback ticket strategy");
    return {family, std::string(builtInFallbackStrategyID), std::string(builtInFallbackMappingSource), {}};
}

namespace PrintQualityTicketStrategyCatalog {

const Profile& profile() {
    // Loaded on the first use of the catalog; later changes to the bundle are not seen for the
    // rest of the process.
    static const Profile loaded = Profile::load();
    return loaded;
}

PrintQualityTicketStrategy strategy(PrintQualityDriverFamily family) { return profile().strategy(family); }

// Returns a reference into the static profile, which stays valid for the life of the process.
const std::string& borderlessPageSizeNotFoundFallbackReason() { return profile().fallbackReasons.borderlessPageSizeNotFound; }

} // namespace PrintQualityTicketStrategyCatalog
} // namespace zephrin

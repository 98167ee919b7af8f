/*
 * Turns a publish request into Bonjour service advertisements: one helper service when there are
 * no printers, otherwise one service per printer. Every text is first cleaned to a wire-safe value
 * within the configured byte limit. Empty display and model names fall back to the queue and
 * display names, and printers that share a display name get a queue suffix in their service names.
 * Each TXT record starts from the common helper entries and adds the printer's own fields and the
 * printer count.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryBonjourMapper.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryWireConstants.hpp"

namespace zephrin {
namespace {

namespace TXT = LocalDiscoveryWireConstants::TXT;
namespace Value = LocalDiscoveryWireConstants::Value;

// The longest prefix of whole characters within maxBytes; the text unchanged when it fits or when
// maxBytes is below 1.
std::string truncatedUTF8(std::string_view text, int maxBytes) {
    if (maxBytes < 1 || text.size() <= static_cast<std::size_t>(maxBytes)) return std::string(text);
    return characterPrefixWithinBytes(text, static_cast<std::size_t>(maxBytes));
}

// The text as it may stand on the wire: control characters, DEL and every run of white space
// become one space, nothing at either end, cut to maxBytes.
std::string sanitizedTXTValue(std::string_view text, int maxBytes) {
    std::u32string scalars = decodeScalars(text);
    // Works on decoded scalars, so a multi-byte character is never split or mistaken for a control
    // byte; the space itself is replaced too, which lets joinedWords fold every run.
    std::replace_if(scalars.begin(), scalars.end(), [](char32_t scalar) { return scalar <= 0x20 || scalar == 0x7F; }, U' ');
    // The cut comes last, so the byte limit applies to the already folded text.
    return truncatedUTF8(encodeScalars(joinedWords(scalars, U' ')), maxBytes);
}

// The last "_"-separated piece of a cleaned queue name (the whole name when it has none), cut to 16 bytes.
std::string queueSuffix(std::string_view queueName) {
    std::string_view last;
    // Runs up to and including size so the last piece is seen. When no '_' remains, find gives
    // npos, end becomes size and start passes size to stop. Empty pieces are skipped, so HQ_Laser_
    // gives Laser.
    for (std::size_t start = 0; start <= queueName.size();) {
        const std::size_t end = std::min(queueName.find('_', start), queueName.size());
        if (end > start) last = queueName.substr(start, end - start);
        start = end + 1;
    }
    return truncatedUTF8(last.empty() ? queueName : last, 16);
}

// The service name of a cleaned printer: its display name within the byte limit, followed by
// " (<queue suffix>)" when another printer of the request shares that display name.
std::string serviceName(const LocalDiscoveryPrinterIdentity& printer, bool sharesDisplayName, int maxBytes) {
    if (!sharesDisplayName) return truncatedUTF8(printer.displayName, maxBytes);
    const std::string suffix = " (" + queueSuffix(printer.queueName) + ")";
    // For example, with a 63-byte limit and the 8-byte suffix " (Laser)", the display name gets 55
    // bytes. The floor of 1 keeps truncatedUTF8 from treating a non-positive room as no limit.
    const int room = std::max(1, maxBytes - static_cast<int>(suffix.size()));
    return truncatedUTF8(printer.displayName, room) + suffix;
}

// The entries every service carries, helper and printers alike.
std::map<std::string, std::string> commonEntries(const std::string& helperID, const std::string& bridgeVersion,
                                                 const LocalDiscoveryCapabilities& capabilities) {
    // Boolean capabilities are written as the wire's enabled and disabled values.
    const auto flag = [](bool value) { return std::string(value ? Value::enabled : Value::disabled); };
    return {
        {std::string(TXT::bridge), std::string(Value::enabled)},
        {std::string(TXT::helperID), helperID},
        {std::string(TXT::version), bridgeVersion},
        {std::string(TXT::discoverySchema), capabilities.discoverySchemaVersion},
        {std::string(TXT::statusSchema), capabilities.statusSchemaVersion},
        {std::string(TXT::supportsRecoverablePause), flag(capabilities.supportsRecoverablePause)},
        {std::string(TXT::auth), capabilities.authMode},
        {std::string(TXT::pairingEndpoint), flag(capabilities.pairingEndpointAvailable)},
    };
}

// The TXT record of a cleaned printer's service.
LocalDiscoveryTXTRecord txtRecord(const LocalDiscoveryPrinterIdentity& printer, const std::string& helperID, std::size_t printerCount,
                                  const std::string& bridgeVersion, const LocalDiscoveryCapabilities& capabilities) {
    LocalDiscoveryTXTRecord record{commonEntries(helperID, bridgeVersion, capabilities)};
    record.values.emplace(TXT::queue, printer.queueName);
    record.values.emplace(TXT::display, printer.displayName);
    record.values.emplace(TXT::model, printer.modelName);
    record.values.emplace(TXT::type, printer.displayName);
    record.values.emplace(TXT::serviceRole, "printer");
    // The count is the number of cleaned printers and is the same in every printer's record.
    record.values.emplace(TXT::printerCount, std::to_string(printerCount));
    return record;
}

// The TXT record of the helper service.
LocalDiscoveryTXTRecord helperTXTRecord(const std::string& helperID, const std::string& bridgeVersion,
                                        const LocalDiscoveryCapabilities& capabilities) {
    LocalDiscoveryTXTRecord record{commonEntries(helperID, bridgeVersion, capabilities)};
    record.values.emplace(TXT::display, LocalDiscoveryBonjourMapper::helperServiceName);
    record.values.emplace(TXT::model, LocalDiscoveryBonjourMapper::helperModelName);
    record.values.emplace(TXT::type, LocalDiscoveryBonjourMapper::helperServiceName);
    record.values.emplace(TXT::serviceRole, "helper");
    // The helper service advertises no printers, so its count is always 0.
    record.values.emplace(TXT::printerCount, "0");
    return record;
}

} // namespace

LocalDiscoveryBonjourMapper::LocalDiscoveryBonjourMapper(LocalDiscoveryConfiguration configuration)
    : configuration_(std::move(configuration)) {}

std::vector<LocalDiscoveryServiceAdvertisement> LocalDiscoveryBonjourMapper::advertisements(const LocalDiscoveryPublishRequest& request) const {
    const int maxValueBytes = configuration_.maxTXTValueUTF8Bytes;
    const std::string helperID = sanitizedTXTValue(request.helperID, maxValueBytes);
    // The helper id is checked after cleaning, so one made only of white space or control
    // characters is refused.
    if (helperID.empty()) throw LocalDiscoveryError::invalidAdvertisement("helper id is required");

    const auto advertisement = [&](std::string name, LocalDiscoveryTXTRecord record) {
        return LocalDiscoveryServiceAdvertisement{configuration_.serviceDomain, configuration_.serviceType, std::move(name), request.port,
                                                  std::move(record)};
    };
    // With no printers only the helper service is advertised, under the fixed helper name.
    if (request.printers.empty())
        return {advertisement(std::string(helperServiceName), helperTXTRecord(helperID, configuration_.bridgeVersion, request.capabilities))};

    std::vector<LocalDiscoveryPrinterIdentity> printers;
    printers.reserve(request.printers.size());
    // First pass: clean every printer and count display names, so the second pass knows which
    // names repeat before naming any service.
    std::map<std::string, int> displayNameCounts;
    for (const LocalDiscoveryPrinterIdentity& printer : request.printers) {
        LocalDiscoveryPrinterIdentity cleaned{sanitizedTXTValue(printer.queueName, maxValueBytes),
                                              sanitizedTXTValue(printer.displayName, maxValueBytes),
                                              sanitizedTXTValue(printer.modelName, maxValueBytes)};
        // Any printer with an empty cleaned queue name refuses the whole request, and nothing is
        // advertised.
        if (cleaned.queueName.empty()) throw LocalDiscoveryError::invalidAdvertisement("queue name is required");
        // The fallbacks run before counting, so a printer named after its queue can share a
        // display name with another printer.
        if (cleaned.displayName.empty()) cleaned.displayName = cleaned.queueName;
        if (cleaned.modelName.empty()) cleaned.modelName = cleaned.displayName;
        ++displayNameCounts[cleaned.displayName];
        printers.push_back(std::move(cleaned));
    }

    std::vector<LocalDiscoveryServiceAdvertisement> advertisements;
    advertisements.reserve(printers.size());
    for (const LocalDiscoveryPrinterIdentity& printer : printers) {
        // For example, two printers both shown as Office on queues HQ_Laser and HQ_Ink become
        // Office (Laser) and Office (Ink); a unique name stays bare.
        const bool shared = displayNameCounts[printer.displayName] > 1;
        advertisements.push_back(advertisement(serviceName(printer, shared, configuration_.maxServiceNameUTF8Bytes),
                                               txtRecord(printer, helperID, printers.size(), configuration_.bridgeVersion,
                                                         request.capabilities)));
    }
    // Advertisements keep the request's printer order.
    return advertisements;
}

} // namespace zephrin

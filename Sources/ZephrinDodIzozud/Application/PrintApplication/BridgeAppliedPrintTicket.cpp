#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin {

namespace {

namespace Key = BridgeAPIConstants::QualityPayload;

// The entries shared by the payload and the flattened values, in the payload's order: the eleven
// fields without the evidence, then the optional ones that are present.
template <class BasicJSON>
void addTicketFields(const BridgeAppliedPrintTicket& ticket, BasicJSON& into, bool withEvidence) {
    into[Key::queue] = ticket.queueName;
    into[Key::paperSize] = ticket.paperSize;
    into[Key::paperType] = ticket.paperType;
    into[Key::printQuality] = ticket.printQuality;
    into[Key::requestedBorderless] = ticket.requestedBorderless;
    into[Key::appliedBorderless] = ticket.appliedBorderless;
    into[Key::mappingSource] = ticket.mappingSource;
    into[Key::profileID] = ticket.profileID;
    into[Key::detectedProfileID] = ticket.detectedProfileID;
    into[Key::profileUsed] = ticket.profileUsed;
    into[Key::cupsOptions] = BasicJSON(ticket.cupsOptions);
    if (withEvidence) into[Key::driverEvidence] = BasicJSON(ticket.driverEvidence);
    if (ticket.media) into[Key::media] = *ticket.media;
    if (ticket.pageSize) into[Key::pageSize] = *ticket.pageSize;
    if (ticket.printScaling) into[Key::printScaling] = *ticket.printScaling;
    if (ticket.borderlessScalingFactor) into[Key::borderlessScalingFactor] = *ticket.borderlessScalingFactor;
    if (ticket.fallbackReason) into[Key::fallbackReason] = *ticket.fallbackReason;
}

// The text form of one leaf: texts as they are, the rest as JSON writes them (which gives doubles
// their shortest round-trip form with a decimal point, "2.0").
std::string textForm(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string joined;
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (index > 0) joined += ",";
            joined += textForm(value[index]);
        }
        return joined;
    }
    return value.dump();
}

// Flattens a value under path into values: objects walk their keys in ascending order.
void appendStringValues(const nlohmann::json& value, const std::string& path, std::map<std::string, std::string>& values) {
    if (!value.is_object()) {
        values[path] = textForm(value);
        return;
    }
    for (const auto& [key, child] : value.items()) appendStringValues(child, path.empty() ? key : path + "." + key, values);
}

} // namespace

nlohmann::ordered_json BridgeAppliedPrintTicket::canonicalPayload() const {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    addTicketFields(*this, payload, true);
    for (const auto& [key, value] : metadata.items()) payload[key] = nlohmann::ordered_json(value);
    return payload;
}

std::map<std::string, std::string> BridgeAppliedPrintTicket::validationStringValues() const {
    nlohmann::json tree = nlohmann::json::object();
    addTicketFields(*this, tree, false);
    std::map<std::string, std::string> values;
    appendStringValues(tree, "", values);
    return values;
}

BridgeAppliedPrintTicket BridgeAppliedPrintTicket::addingMetadata(const nlohmann::json& entries) const {
    BridgeAppliedPrintTicket copy = *this;
    for (const auto& [key, value] : entries.items()) copy.metadata[key] = value;
    return copy;
}

} // namespace zephrin

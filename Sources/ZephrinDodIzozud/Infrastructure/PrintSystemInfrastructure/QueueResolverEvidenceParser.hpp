// Judges one queue from the printer attributes CUPS reports for it (printer-state and
// printer-state-reasons) and the physical-printer evidence. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueDiscoveryEvidence.hpp"

namespace zephrin::QueueResolverEvidenceParser {

// The queue's evidence: paused when a reason needs a person; with a connection problem and no
// physical evidence printing while processing, else offline; then idle, printing or paused from the
// state ("3", "4", "5" or their names); unknown otherwise.
QueueDiscoveryEvidence parse(const nlohmann::json& attributes, bool hasPhysicalEvidence);

// One attribute as a list of texts: none for a missing attribute; one text per value of a list or
// for a single value, "no-value" left out, numbers in plain decimal, other values as JSON text.
std::vector<std::string> attributeValues(std::string_view name, const nlohmann::json& attributes);

} // namespace zephrin::QueueResolverEvidenceParser

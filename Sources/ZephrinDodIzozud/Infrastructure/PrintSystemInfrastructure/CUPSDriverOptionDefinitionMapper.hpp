// Turns a queue's driver option records (as the CUPS client reads them from its PPD) and the PPD's
// localized labels into the option definitions that the print-quality model reads, keyed by option
// keyword. Pure functions; safe from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDLocalizedLabels.hpp"

namespace zephrin::CUPSDriverOptionDefinitionMapper {

// One definition per record with a non-empty "keyword" (a later record replaces an earlier one of the
// same keyword): its choices in PPD order, display names from the localized labels where there are
// some and from the records' own texts otherwise, locales only for localized labels, and the default.
// Keys that are missing or of another kind count as absent; malformed records and choices are skipped.
std::map<std::string, PrintQualityOptionDefinition> map(const std::vector<PrintSystemRecord>& records, const PPDLocalizedLabels& labels);

} // namespace zephrin::CUPSDriverOptionDefinitionMapper

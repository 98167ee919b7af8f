// Driver options and capabilities for ticket tests: an Epson photo queue with its private options, a
// generic CUPS queue, and a queue without options. Header-only; plain values.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshotFactory.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"

#include <map>
#include <string>
#include <vector>

namespace zephrin::testing {

inline PrintQualityOptionDefinition optionDefinition(const std::string& name, std::vector<std::string> values, const std::string& defaultValue) {
    return PrintQualityOptionDefinition{name, std::nullopt, std::nullopt, std::move(values), {}, {}, defaultValue};
}

inline std::map<std::string, PrintQualityOptionDefinition> definitionsOf(std::vector<PrintQualityOptionDefinition> options) {
    std::map<std::string, PrintQualityOptionDefinition> byName;
    for (auto& option : options) byName.emplace(option.name, std::move(option));
    return byName;
}

// An Epson photo driver: borderless page sizes, its media and quality codes, borderless mode and
// expansion, and a "print-scaling" option spelled "Fill".
inline std::map<std::string, PrintQualityOptionDefinition> epsonPhotoOptions() {
    return definitionsOf({optionDefinition("PageSize", {"4x6", "4x6.Borderless", "A4", "A4.Borderless"}, "A4"),
                          optionDefinition("EPIJ_Medi", {"0", "13", "15"}, "0"), optionDefinition("EPIJ_Qual", {"303", "304", "306"}, "304"),
                          optionDefinition("EPIJ_Bdls", {"0", "1"}, "0"), optionDefinition("EPIJ_exmg", {"0", "1", "2"}, "1"),
                          optionDefinition("EPIJ_Ink_", {"0", "1"}, "1"), optionDefinition("EPIJ_CCor", {"3", "4"}, "3"),
                          optionDefinition("print-scaling", {"auto", "Fill", "fit"}, "auto"),
                          optionDefinition("StpBrightness", {"None", "100"}, "None")});
}

// A generic CUPS driver with page sizes, media types and resolutions.
inline std::map<std::string, PrintQualityOptionDefinition> genericOptions() {
    return definitionsOf({optionDefinition("PageSize", {"4x6", "A4", "Letter"}, "A4"), optionDefinition("MediaType", {"Plain", "Glossy"}, "Plain"),
                          optionDefinition("Resolution", {"300dpi", "600dpi"}, "300dpi")});
}

// The PPD option records a print system answers for the definitions.
inline std::vector<PrintSystemRecord> driverOptionRecords(const std::map<std::string, PrintQualityOptionDefinition>& definitions) {
    std::vector<PrintSystemRecord> records;
    for (const auto& [name, option] : definitions) {
        PrintSystemRecord choices = PrintSystemRecord::array();
        for (const std::string& value : option.values) choices.push_back({{"choice", value}, {"text", value}, {"marked", 0}});
        records.push_back({{"keyword", name}, {"text", name}, {"default", option.defaultValue.value_or("")}, {"choices", choices}});
    }
    return records;
}

} // namespace zephrin::testing

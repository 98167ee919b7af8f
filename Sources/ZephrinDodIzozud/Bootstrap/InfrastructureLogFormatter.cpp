/*
 * Joins a fixed prefix, the level, event and category names from their tables, and each event
 * field into one line. Each key and value pair is written by LogLineText::field, with single
 * spaces between pairs.
 */
#include "ZephrinDodIzozud/Bootstrap/InfrastructureLogFormatter.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

namespace zephrin::InfrastructureLogFormatter {

std::string logLine(const InfrastructureEvent& event) {
    std::string line = "ZephrinDodIzozud infrastructure";
    const auto add = [&line](std::string_view key, std::string_view value) {
        line += ' ';
        line += LogLineText::field(key, value);
    };
    add("level", infrastructureEventSeverityTable.rawValue(event.severity));
    add("event", infrastructureEventNameTable.rawValue(event.name));
    add("category", infrastructureEventCategoryTable.rawValue(event.category));
    // Fields appear in the order in which event.fields iterates.
    for (const auto& [key, value] : event.fields) add(key, value);
    return line;
}

} // namespace zephrin::InfrastructureLogFormatter

#include "ZephrinDodIzozud/Bootstrap/InfrastructureLogFormatter.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

namespace zephrin::InfrastructureLogFormatter {

std::string logLine(const InfrastructureEvent& event) {
    std::string line = "ZephrinDodIzozud infrastructure";
    const auto add = [&line](std::string_view key, std::string_view value) {
        line += ' ';
        line += LogLineText::field(key, value);
    };
    add("event", infrastructureEventNameTable.rawValue(event.name));
    add("category", infrastructureEventCategoryTable.rawValue(event.category));
    add("severity", infrastructureEventSeverityTable.rawValue(event.severity));
    for (const auto& [key, value] : event.fields) add(key, value);
    return line;
}

InfrastructureSupport lineWritingSupport(std::function<void(std::string line)> writeLine) {
    InfrastructureEventSink logger{[writeLine = std::move(writeLine)](const InfrastructureEvent& event) { writeLine(logLine(event)); }};
    return InfrastructureSupport(std::move(logger), InfrastructureEventSink::noop(), InfrastructureEventSink::noop(),
                                 InfrastructureDiagnostics::noop());
}

} // namespace zephrin::InfrastructureLogFormatter

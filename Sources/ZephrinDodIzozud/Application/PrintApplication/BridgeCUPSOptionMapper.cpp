/*
 * The map overload builds assignments and reuses the assignment overload, so both write the "-o",
 * "name=value" layout that optionMap reads back.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin::BridgeCUPSOptionMapper {

namespace {

constexpr std::string_view optionFlag = "-o";

} // namespace

std::vector<std::string> arguments(const std::vector<PrintQualityOptionAssignment>& assignments) {
    std::vector<std::string> result;
    // Two elements per assignment: the flag and its "key=value".
    result.reserve(assignments.size() * 2);
    for (const auto& [key, value] : assignments) {
        result.emplace_back(optionFlag);
        result.push_back(key + "=" + value);
    }
    return result;
}

std::vector<std::string> arguments(const std::map<std::string, std::string>& options) {
    std::vector<PrintQualityOptionAssignment> assignments;
    assignments.reserve(options.size());
    // std::map walks its names in ascending order, which sets the argument order.
    for (const auto& [name, value] : options) assignments.push_back({name, value});
    return arguments(assignments);
}

std::map<std::string, std::string> optionMap(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string> options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] != optionFlag) continue;
        // Advancing here consumes the option's argument, so it is never read as a flag;
        // {"-o","media=A4","-o"} gives {media: A4}.
        if (++index == arguments.size()) break;
        const std::string& argument = arguments[index];
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            options[argument] = std::string(BridgeAPIConstants::Flag::enabled);
        } else {
            // Split at the first "=" only: "a=b=c" maps a to "b=c".
            options[argument.substr(0, equals)] = argument.substr(equals + 1);
        }
    }
    return options;
}

} // namespace zephrin::BridgeCUPSOptionMapper

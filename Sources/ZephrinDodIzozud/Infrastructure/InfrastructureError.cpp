/*
 * Builds each error's what() text once, at construction, from the kind, the tool's file name and,
 * for a failure, its exit status and output. The private constructor is reached only through the
 * two factories. A time-out carries status 0 and empty output.
 */
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"

#include <filesystem>

namespace zephrin {
namespace {

// Keeps only the last path component: "/usr/bin/lpstat" gives "lpstat".
std::string toolName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string describe(InfrastructureError::Kind kind, const std::string& path, std::int32_t status, const std::string& output) {
    if (kind == InfrastructureError::Kind::commandTimedOut) return toolName(path) + " 执行超时。";
    std::string text = toolName(path) + " 执行失败，退出码 " + std::to_string(status) + "。";
    // Output is added after one space, and only when it is non-empty.
    if (!output.empty()) text += " " + output;
    return text;
}

} // namespace

InfrastructureError::InfrastructureError(Kind kind, std::string path, std::int32_t status, std::string output)
    : std::runtime_error(describe(kind, path, status, output)), kind_(kind), path_(std::move(path)), status_(status),
      output_(std::move(output)) {}

InfrastructureError InfrastructureError::commandTimedOut(std::string path) {
    return InfrastructureError(Kind::commandTimedOut, std::move(path), 0, "");
}

InfrastructureError InfrastructureError::commandFailed(std::string path, std::int32_t status, std::string output) {
    return InfrastructureError(Kind::commandFailed, std::move(path), status, std::move(output));
}

} // namespace zephrin

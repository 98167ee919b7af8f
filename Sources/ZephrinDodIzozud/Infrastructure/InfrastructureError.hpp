// The failures of the command-line tool runner: a tool that outlived its time-out, or one that ended
// with a non-zero status. A plain value; safe to copy across threads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zephrin {

class InfrastructureError : public std::runtime_error {
public:
    enum class Kind { commandTimedOut, commandFailed };

    static InfrastructureError commandTimedOut(std::string path);
    static InfrastructureError commandFailed(std::string path, std::int32_t status, std::string output);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::int32_t status() const { return status_; }
    const std::string& output() const { return output_; }

    // "<tool> 执行超时。" or "<tool> 执行失败，退出码 <status>。" followed by " <output>" when there is output.
    std::string errorDescription() const { return what(); }

    friend bool operator==(const InfrastructureError& a, const InfrastructureError& b) {
        return a.kind_ == b.kind_ && a.path_ == b.path_ && a.status_ == b.status_ && a.output_ == b.output_;
    }

private:
    InfrastructureError(Kind kind, std::string path, std::int32_t status, std::string output);

    Kind kind_;
    std::string path_;
    std::int32_t status_;
    std::string output_;
};

} // namespace zephrin

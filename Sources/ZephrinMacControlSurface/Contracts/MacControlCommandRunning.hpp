// Runs one external program to its end and returns its standard output. Implementations block the
// calling thread and may be used from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephrin {

class MacControlCommandRunning {
public:
    virtual ~MacControlCommandRunning() = default;

    // The program's trimmed standard output. Throws MacControlCommandError for a time-out or a
    // non-zero exit status, std::system_error when the program cannot be started. Without a
    // time-out the program may run as long as it needs.
    virtual std::string run(const std::string& executable, const std::vector<std::string>& arguments,
                            std::optional<double> timeoutSeconds) const = 0;
};

} // namespace zephrin

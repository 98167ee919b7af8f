// A stand-in for a system tool such as lpinfo or lpstat: a shell script in a temporary folder that
// checks its one expected argument, prints the text it was given and exits with the status it was
// given, counting its runs. Non-copyable; use from one thread.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "Support/TemporaryDirectory.hpp"

namespace zephrin {

class FakeTool {
public:
    FakeTool(const std::string& name, const std::string& expectedArgument) {
        path_ = directory_.write(name,
                                 "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "echo run >> \"$dir/runs\"\n"
                                 "[ \"$#\" = 1 ] && [ \"$1\" = '" + expectedArgument + "' ] || exit 64\n"
                                 "cat \"$dir/out\" 2>/dev/null\n"
                                 "exit $(cat \"$dir/status\" 2>/dev/null || echo 0)\n")
                    .string();
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    // What the next runs print on standard output, and their exit status.
    void prints(const std::string& output, int status = 0) const {
        directory_.write("out", output);
        directory_.write("status", std::to_string(status));
    }
    int runs() const {
        const auto runs = directory_.path() / "runs";
        if (!std::filesystem::exists(runs)) return 0;
        const std::string text = testing::readFile(runs);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    const std::string& path() const { return path_; }

private:
    testing::TemporaryDirectory directory_;
    std::string path_;
};

} // namespace zephrin

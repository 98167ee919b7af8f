// One print job in progress as the control app lists it. A plain value; identified by queue and job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephrin {

struct MacControlActivePrintJobSummary {
    std::string queueName;
    std::string jobID;
    std::string state;
    std::int64_t elapsedSeconds = 0;
    std::int64_t estimatedPages = 0;
    std::int64_t photoCount = 0;
    std::string jobName;

    // queueName "-" jobID.
    std::string id() const { return queueName + "-" + jobID; }
    // "正在打印" for "printing", "等待打印" for "queued", "正在处理" otherwise.
    std::string_view stateText() const;
    // "<m> 分 <s> 秒" past 59 seconds, else "<s> 秒".
    std::string elapsedText() const;

    friend bool operator==(const MacControlActivePrintJobSummary&, const MacControlActivePrintJobSummary&) = default;
};

} // namespace zephrin

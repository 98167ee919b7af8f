// One job's print request as the phone states it: the queue, the quality wish, copies, placement,
// document format, expert option overrides and the phone's identifiers. The submission input reads it
// from request headers with its defaults and bounds; the interop coordinator fills it from an
// execution ticket. A plain value without rules of its own; safe to copy across threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zephrin {

struct PrintApplicationTicketIntent {
    std::string queueName;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    std::int64_t copies = 1;
    bool usesBorderlessMedia = false;
    bool requiresPhysicalPageScaling = false;
    std::string contentPlacement;
    std::string documentFormat;
    std::map<std::string, std::string> optionOverrides;   // expert CUPS option -> chosen value
    std::optional<std::string> submissionID;
    std::optional<std::string> configVersion;

    friend bool operator==(const PrintApplicationTicketIntent&, const PrintApplicationTicketIntent&) = default;
};

} // namespace zephrin

// The names of a job the bridge accepts: its helper job identifier and the tagged CUPS job name. The
// CUPS client prints only jobs whose name carries the tag and answers a repeated submission of the
// same name with the job it already has, so the tag must be the same for one job across restarts and
// differ between jobs. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zephrin::BridgeJobIdentity {

inline constexpr std::string_view helperJobIDPrefix = "helper-";
// What opens the tag in a job's CUPS name.
inline constexpr std::string_view jobTagOpening = "[ZR-";

// "helper-" and the 64-bit FNV-1a hash of the UTF-8 bytes of queueName, "|" and submissionID as 16
// lower-case hexadecimal digits: one queue and one submission identifier always give the same one.
std::string helperJobID(std::string_view queueName, std::string_view submissionID);

// The 16 hexadecimal digits that tag the job's CUPS name: those of an image bundle's helper job
// identifier, else the 64-bit FNV-1a hash of the whole identifier (a print-task unit's).
std::string jobTag(std::string_view helperJobID);

// jobName, " [ZR-", the job's tag and "]".
std::string taggedJobName(std::string_view jobName, std::string_view helperJobID);

// True when the job name carries the bridge's tag ("[ZR-"): a job the bridge named itself.
bool carriesJobTag(std::string_view jobName);

} // namespace zephrin::BridgeJobIdentity

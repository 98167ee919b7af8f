// The safety gate between the bridge service and CUPS: which queue names, document formats, option keys and
// values and print files may reach libcups, and the process-wide rate limit of every CUPS operation. Free
// functions without state of their own (the rate limit uses ZRCUPSRateLimiter::shared()); safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// The option map handed to CUPS: option name to value.
using ZRCUPSOptions = std::map<std::string, std::string>;

// 1 to 128 characters of A-Z, a-z, 0-9, "_", "." and "-".
bool ZRCUPSIsSafeQueueName(std::string_view queueName);

// 1 to 128 characters of the queue-name alphabet and ":".
bool ZRCUPSIsSafeTokenValue(std::string_view value);

// Exactly one of "image/jpeg", "image/png", "image/pwg-raster", "image/urf", "application/pdf".
bool ZRCUPSIsSafeDocumentFormat(std::string_view documentFormat);

// True when the value equals one of the texts exactly.
bool ZRCUPSValueIsOneOf(std::string_view value, const std::vector<std::string_view>& allowed);

// The 22 option keys that may reach CUPS, made once.
const std::set<std::string, std::less<>>& ZRCUPSAllowedOptionKeys();

// Checks every entry of an option map (a JSON object, or null for none) in its own order; throws ZRCUPSError
// code 4 with "option_key" (and "option_value" for a value outside the allowlist) at the first bad entry.
void ZRCUPSValidateOptions(const nlohmann::json& options);
void ZRCUPSValidateOptions(const ZRCUPSOptions& options);

// True when ZRCUPSValidateOptions would let this one option through: an allowed key whose value is safe
// text that keeps the key's rule. Never throws.
bool ZRCUPSAllowsOption(std::string_view key, std::string_view value);

// Checks one value against the rule of its key; throws ZRCUPSError code 4 with "option_key" and
// "option_value" when the key has no rule or the value breaks it.
void ZRCUPSValidateOptionSemanticValue(std::string_view key, std::string_view value);

// Checks the print files of one submission against their declared format (count, absolute regular files
// that are no links, not empty, extension, first bytes, 512 MiB in total); throws ZRCUPSError code 8.
// Reads metadata and at most 16 bytes of each file.
void ZRCUPSValidatePrintFiles(const std::vector<std::string>& filePaths, std::string_view documentFormat);

// Takes a slot of the operation in the scope from the process-wide limiter; throws ZRCUPSError code 14
// when the window is full.
void ZRCUPSRateLimitOperation(std::string_view operation, std::string_view scope, std::int64_t maxCount,
                              double windowSeconds);

} // namespace zephrin

// Reads a PPD (a queue's, a file or its text) for the localized labels of its options and choices in
// the user's languages, and for the borderless scaling factor of each page size. Nothing is cached:
// every call reads anew, and every failure gives the empty result. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDLocalizedLabels.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDPageSizeMetadata.hpp"

namespace zephrin::BridgePPDLocalization {

// The labels of the queue's PPD for the configured preferred languages.
PPDLocalizedLabels labelsForQueue(const std::string& queueName);

// The labels of the queue's PPD for the languages. The PPD is fetched from the scheduler through
// libcups into a temporary copy that is deleted on every path (the scheduler keeps queue PPDs where
// only it may read them). Empty for a queue name outside "^[A-Za-z0-9_.-]+$" (without contacting
// CUPS), a queue without PPD, an unreachable scheduler or a PPD that is not UTF-8.
PPDLocalizedLabels labelsForQueue(const std::string& queueName, const std::vector<std::string>& languages);

// The labels of the PPD file for the languages, most wanted first; empty when the file cannot be read
// or is not UTF-8.
PPDLocalizedLabels labelsForFile(const std::filesystem::path& ppd, const std::vector<std::string>& languages);

// The labels of a PPD's text for the languages: for each locale candidate in turn, the first line of
// that locale labels an option ("*<locale>.Translation <option>/<label>:") or a choice
// ("*<locale>.<option> <choice>/<label>:"); later candidates fill only what is still missing.
PPDLocalizedLabels labelsForText(std::string_view ppdText, const std::vector<std::string>& languages);

// The borderless scaling factors of the queue's PPD, read as labelsForQueue reads it; empty on the
// same failures.
PPDPageSizeMetadata pageSizeMetadataForQueue(const std::string& queueName);

// The borderless scaling factors of the PPD file; empty when it cannot be read or is not UTF-8.
PPDPageSizeMetadata pageSizeMetadataForFile(const std::filesystem::path& ppd);

// The borderless scaling factors of a PPD's text; of several lines for one choice the last wins.
PPDPageSizeMetadata pageSizeMetadataForText(std::string_view ppdText);

// The user's languages: "ZEPHRIN_BRIDGE_PREFERRED_LANGUAGES" split at commas when it is set and not
// blank (possibly giving none), else the process locale: the entries of LANGUAGE, then the first of
// LC_ALL, LC_MESSAGES and LANG that is set, without encoding or modifier; "C" and "POSIX" name no
// language. Reads the environment on every call.
std::vector<std::string> configuredPreferredLanguages();

} // namespace zephrin::BridgePPDLocalization

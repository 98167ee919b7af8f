// What the durable job store and the upload custody store share about their record files: compact
// JSON in UTF-8 with keys sorted at every level and "/" escaped, dates in UTC to the whole second with
// the suffix "Z", each file replaced atomically inside its record's own folder, and the reading of a
// folder's entries at start-up, where a file that cannot be read is skipped with a diagnostic and left
// on disk. Stateless; safe from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::durable_record_files {

// Record folders are private to the user the service runs as.
inline constexpr mode_t folderMode = 0700;
inline constexpr mode_t fileMode = 0600;

// The time as the record files keep it: to the whole second.
std::chrono::system_clock::time_point wholeSeconds(std::chrono::system_clock::time_point time);

// "YYYY-MM-DDTHH:MM:SSZ".
std::string dateText(std::chrono::system_clock::time_point time);

// The date under key; throws JSONDecodingError unless it is a text of exactly dateText's form.
std::chrono::system_clock::time_point requireDate(const nlohmann::json& object, std::string_view key);

// The case whose raw value is the text under key; throws JSONDecodingError when the text is missing,
// mistyped or none of the table's.
template <class Enum, std::size_t Count>
Enum requireRawValue(const nlohmann::json& object, std::string_view key, const RawValueTable<Enum, Count>& table) {
    const std::string text = json_decoding::requireString(object, key);
    if (const auto value = table.fromRawValue(text)) return *value;
    throw JSONDecodingError("\"" + std::string(key) + "\": unknown value \"" + text + "\"");
}

// Throws JSONDecodingError unless "schemaVersion" is the integer 1.
void requireSchemaVersion1(const nlohmann::json& object);

// The record file's text: the object compact, keys sorted, every "/" written "\/". Throws
// nlohmann::json::type_error for a text that is not UTF-8.
std::string encode(const nlohmann::json& object);

// Replaces file with text atomically; its folder must exist. Throws AtomicFileError.
void write(const std::filesystem::path& file, std::string_view text, FolderSync folderSync = FolderSync::afterRename);

// The folder's direct entries whose names do not begin with ".", in the order of the listing, up to
// a failure of the listing (none when the folder cannot be opened, for instance before it exists).
std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& folder);

// Reads and decodes a record file. None when it does not exist; none after recording fileReadFailed
// when it cannot be read or decode throws. Never throws.
template <class Record>
std::optional<Record> read(const std::filesystem::path& file, const std::function<Record(std::string_view)>& decode,
                           const InfrastructureSupport& support);

// Records fileReadFailed: "path" the file named by its record's folder and its own name
// (LogLineText::fileName), "reason" the reason as given.
void reportUnreadable(const std::filesystem::path& file, const std::string& reason, const InfrastructureSupport& support);

template <class Record>
std::optional<Record> read(const std::filesystem::path& file, const std::function<Record(std::string_view)>& decode,
                           const InfrastructureSupport& support) {
    try {
        const std::optional<std::string> text = readFileIfPresent(file);
        if (!text) return std::nullopt;
        return decode(*text);
    } catch (const std::exception& error) {
        reportUnreadable(file, error.what(), support);
        return std::nullopt;
    }
}

} // namespace zephrin::durable_record_files

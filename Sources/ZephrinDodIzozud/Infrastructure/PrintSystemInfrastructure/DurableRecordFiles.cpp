/*
 * Implements the shared record-file rules by delegating to the ISO 8601, JSON and atomic-file
 * helpers. Only the date check and the folder listing have logic of their own.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/DurableRecordFiles.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

namespace zephrin::durable_record_files {
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Drops the sub-second part, rounding toward the past: 09:30:00.9 becomes 09:30:00.
Clock::time_point wholeSeconds(Clock::time_point time) { return std::chrono::floor<std::chrono::seconds>(time); }

std::string dateText(Clock::time_point time) { return formatISO8601(time); }

Clock::time_point requireDate(const nlohmann::json& object, std::string_view key) {
    const std::string text = json_decoding::requireString(object, key);
    const auto date = parseISO8601(text);
    // The round trip accepts only a text that formatting its parsed date reproduces exactly, so
    // any other spelling that parses is refused.
    if (!date || formatISO8601(*date) != text)
        throw JSONDecodingError("\"" + std::string(key) + "\": expected a UTC date-time such as 2026-01-31T09:30:00Z");
    return *date;
}

void requireSchemaVersion1(const nlohmann::json& object) {
    const std::int64_t version = json_decoding::requireInt64(object, "schemaVersion");
    if (version != 1) throw JSONDecodingError("unsupported schemaVersion " + std::to_string(version));
}

std::string encode(const nlohmann::json& object) { return writeJSON(object); }

void write(const fs::path& file, std::string_view text, FolderSync folderSync) {
    writeFileAtomically(file, text, fileMode, folderSync);
}

std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // Errors go to error instead of being thrown. A folder that cannot be opened gives an empty
    // list, and a failure partway through stops the loop, keeping the entries read so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (!entry->path().filename().string().starts_with('.')) entries.push_back(entry->path());
    return entries;
}

void reportUnreadable(const fs::path& file, const std::string& reason, const InfrastructureSupport& support) {
    support.record(InfrastructureEventName::fileReadFailed, InfrastructureEventCategory::file,
                   InfrastructureEventSeverity::warning, {{"path", LogLineText::fileName(file)}, {"reason", reason}});
}

} // namespace zephrin::durable_record_files

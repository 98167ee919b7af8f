// One print job that the bridge has accepted, as the durable job store keeps it in memory and in its
// file "durable-print-job.json" inside the job's own folder, with the file's JSON form. A plain
// value; safe to copy and share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeDurablePrintJobRecord {
    // accepted -> submitting -> spooled -> completed, or failed; canceled from any state and final.
    enum class State { accepted, submitting, spooled, completed, failed, canceled };

    struct Document {
        // The page's index in the image-bundle manifest; 0 for a print-task unit.
        std::int64_t pageIndex = 0;
        // Absolute path of the file.
        std::string filePath;
        // Its media type, such as "image/jpeg" or "application/pdf".
        std::string documentFormat;

        friend bool operator==(const Document&, const Document&) = default;
    };

    static constexpr std::int64_t currentSchemaVersion = 1;
    // How the helper job identifier of a print-task unit's job begins.
    static constexpr std::string_view printTaskUnitJobIDPrefix = "ptj_";

    std::int64_t schemaVersion = currentSchemaVersion;
    // "helper-" and 16 hex digits for an image bundle, "ptj_" and a UUID for a print-task unit.
    std::string helperJobID;
    std::string submissionID;
    // The job's folder; the record file is written there.
    std::string stagingDirectoryPath;
    std::string queueName;
    // Handed to CUPS unchanged; also the expected job-name prefix when the job is cancelled.
    std::string jobName;
    // In printing order.
    std::vector<Document> documents;
    // CUPS option name to value, handed to CUPS unchanged.
    std::map<std::string, std::string> options;
    std::int64_t copies = 1;
    std::int64_t photoCount = 1;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    bool usesBorderlessMedia = false;
    std::optional<std::string> configVersion;
    std::int64_t payloadBytes = 0;
    std::string payloadFingerprint;
    std::string validationID;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;
    std::chrono::system_clock::time_point createdAt;
    std::chrono::system_clock::time_point updatedAt;
    State state = State::accepted;
    // Set once CUPS took the job.
    std::optional<std::string> cupsJobID;
    std::optional<std::string> failureMessage;

    // Accepted or submitting: the worker still has to hand the job to CUPS.
    bool isResumable() const { return state == State::accepted || state == State::submitting; }
    // The job of a print-task unit, not of an image bundle.
    bool isPrintTaskUnitJob() const { return helperJobID.starts_with(printTaskUnitJobIDPrefix); }

    // The file's text: compact JSON, keys sorted at every level, dates "YYYY-MM-DDTHH:MM:SSZ", absent
    // optional fields left out, "/" written "\/". Throws nlohmann::json::type_error for a text that is
    // not UTF-8.
    std::string encode() const;
    // Reads the file's text ("/" escaped or not). Throws JSONDecodingError for text that is not such a
    // record: a required key missing, a value of the wrong type, an unknown state, a date of another
    // form, or a schemaVersion other than 1.
    static BridgeDurablePrintJobRecord decode(std::string_view text);

    friend bool operator==(const BridgeDurablePrintJobRecord&, const BridgeDurablePrintJobRecord&) = default;
};

inline constexpr RawValueTable<BridgeDurablePrintJobRecord::State, 6> bridgeDurablePrintJobStateRawValues{{{
    {BridgeDurablePrintJobRecord::State::accepted, "accepted"},
    {BridgeDurablePrintJobRecord::State::submitting, "submitting"},
    {BridgeDurablePrintJobRecord::State::spooled, "spooled"},
    {BridgeDurablePrintJobRecord::State::completed, "completed"},
    {BridgeDurablePrintJobRecord::State::failed, "failed"},
    {BridgeDurablePrintJobRecord::State::canceled, "canceled"},
}}};

// The state's text in the file, such as "accepted".
constexpr std::string_view rawValue(BridgeDurablePrintJobRecord::State state) {
    return bridgeDurablePrintJobStateRawValues.rawValue(state);
}

} // namespace zephrin

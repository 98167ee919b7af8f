// One print unit of the print-task protocol in the bridge's custody, as the upload custody store
// keeps it in memory and in its file "upload-record.json" inside the unit's own folder, with the
// file's JSON form. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zephrin {

struct BridgePrintTaskUploadRecord {
    // published -> submitted. "terminal" is never written here; one read from a file counts as submitted.
    enum class State { published, submitted, terminal };

    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    // "ptu_" and a lower-case UUID: the unit folder's name and the phone's opaque upload reference.
    std::string uploadReference;
    // "ptj_" and another lower-case UUID: the durable job's identifier once the unit is submitted, and
    // the phone's opaque remote reference.
    std::string helperJobID;
    AppHelperPrintSubmissionContract::UploadUnitMetadata metadata;
    // The unit's folder and its "unit.pdf", both absolute.
    std::string directoryPath;
    std::string filePath;
    std::chrono::system_clock::time_point createdAt;
    std::chrono::system_clock::time_point expiresAt;
    State state = State::published;

    // The file's text: compact JSON, keys sorted at every level (the metadata's too), dates
    // "YYYY-MM-DDTHH:MM:SSZ", "/" written "\/". Throws nlohmann::json::type_error for a text that is
    // not UTF-8.
    std::string encode() const;
    // Reads the file's text. Throws JSONDecodingError for text that is not such a record: a key
    // missing, a value of the wrong type, an unknown state, a date of another form, or a schemaVersion
    // other than 1.
    static BridgePrintTaskUploadRecord decode(std::string_view text);

    friend bool operator==(const BridgePrintTaskUploadRecord&, const BridgePrintTaskUploadRecord&) = default;
};

inline constexpr RawValueTable<BridgePrintTaskUploadRecord::State, 3> bridgePrintTaskUploadStateRawValues{{{
    {BridgePrintTaskUploadRecord::State::published, "published"},
    {BridgePrintTaskUploadRecord::State::submitted, "submitted"},
    {BridgePrintTaskUploadRecord::State::terminal, "terminal"},
}}};

// The state's text in the file, such as "published".
constexpr std::string_view rawValue(BridgePrintTaskUploadRecord::State state) {
    return bridgePrintTaskUploadStateRawValues.rawValue(state);
}

} // namespace zephrin

/*
 * Converts an upload record to and from the JSON text of its file. encode builds one JSON object
 * field by field and hands it to the durable record files' encoder. decode reads each key back
 * with a check of its type, so a text that lacks any key throws rather than giving a partial
 * record.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadRecord.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/DurableRecordFiles.hpp"

#include <nlohmann/json.hpp>

namespace zephrin {
using namespace json_decoding;
namespace files = durable_record_files;

std::string BridgePrintTaskUploadRecord::encode() const {
    // nlohmann::json keeps object keys sorted, at every level; the metadata's own order is dropped.
    nlohmann::json object = nlohmann::json::object();
    object["schemaVersion"] = schemaVersion;
    object["uploadReference"] = uploadReference;
    object["helperJobID"] = helperJobID;
    object["metadata"] = nlohmann::json(metadata.toJSON());
    object["directoryPath"] = directoryPath;
    object["filePath"] = filePath;
    // Both dates go through the shared date text, the form that requireDate in decode reads back.
    object["createdAt"] = files::dateText(createdAt);
    object["expiresAt"] = files::dateText(expiresAt);
    // The state is written as its text from the raw-value table, the same table decode reads it
    // back with.
    object["state"] = std::string(rawValue(state));
    return files::encode(object);
}

BridgePrintTaskUploadRecord BridgePrintTaskUploadRecord::decode(std::string_view text) {
    const JSON value = parse(text);
    const JSON& object = requireObject(value, "print-task upload record");
    // The version is checked before any other key, so a record of another schema fails on its
    // version and not on a key it lacks.
    files::requireSchemaVersion1(object);
    // schemaVersion is never copied from the text: the field keeps its default, the only version
    // the check above lets through.
    BridgePrintTaskUploadRecord record;
    record.uploadReference = requireString(object, "uploadReference");
    record.helperJobID = requireString(object, "helperJobID");
    record.metadata = AppHelperPrintSubmissionContract::UploadUnitMetadata::fromJSON(requireValue(object, "metadata"));
    record.directoryPath = requireString(object, "directoryPath");
    record.filePath = requireString(object, "filePath");
    record.createdAt = files::requireDate(object, "createdAt");
    record.expiresAt = files::requireDate(object, "expiresAt");
    record.state = files::requireRawValue(object, "state", bridgePrintTaskUploadStateRawValues);
    return record;
}

} // namespace zephrin

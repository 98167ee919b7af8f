/*
 * Converts a durable print job record to and from the text of its record file. encode builds an
 * nlohmann object field by field, with each document as a nested object, the dates through
 * durable_record_files' date text and the state as its raw value, and then passes it to
 * files::encode for the final text. decode parses the text, requires an object with schema version
 * 1, and reads each key back with the json_decoding helpers. Keys that are left out when absent
 * are read with optionalString. The two functions must name the same keys: a field added to one
 * needs its counterpart in the other.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobRecord.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/DurableRecordFiles.hpp"

#include <nlohmann/json.hpp>

namespace zephrin {
using namespace json_decoding;
namespace files = durable_record_files;

namespace {

using Record = BridgeDurablePrintJobRecord;

// The three key names here must match those that decodeDocument reads.
nlohmann::json encodeDocument(const Record::Document& document) {
    return {{"pageIndex", document.pageIndex}, {"filePath", document.filePath}, {"documentFormat", document.documentFormat}};
}

// Called once for each element of "documents" by decode; an element that is not an object, or
// lacks one of the three keys, fails the whole record.
Record::Document decodeDocument(const JSON& value) {
    const JSON& object = requireObject(value, "document");
    return {requireInt64(object, "pageIndex"), requireString(object, "filePath"), requireString(object, "documentFormat")};
}

} // namespace

std::string BridgeDurablePrintJobRecord::encode() const {
    // nlohmann::json keeps object keys sorted, at every level.
    nlohmann::json object = nlohmann::json::object();
    // Written from the field, but decode only checks that the value is 1 and never copies it, so a
    // decoded record always carries currentSchemaVersion.
    object["schemaVersion"] = schemaVersion;
    object["helperJobID"] = helperJobID;
    object["submissionID"] = submissionID;
    object["stagingDirectoryPath"] = stagingDirectoryPath;
    object["queueName"] = queueName;
    object["jobName"] = jobName;
    nlohmann::json encodedDocuments = nlohmann::json::array();
    for (const Document& document : documents) encodedDocuments.push_back(encodeDocument(document));
    object["documents"] = std::move(encodedDocuments);
    object["options"] = options;
    object["copies"] = copies;
    object["photoCount"] = photoCount;
    object["paperSize"] = paperSize;
    object["paperType"] = paperType;
    object["printQuality"] = printQuality;
    object["usesBorderlessMedia"] = usesBorderlessMedia;
    // An absent configVersion leaves the key out entirely; decode's optionalString turns the
    // missing key back into none, so the absence survives a round trip.
    if (configVersion) object["configVersion"] = *configVersion;
    object["payloadBytes"] = payloadBytes;
    object["payloadFingerprint"] = payloadFingerprint;
    object["validationID"] = validationID;
    object["requestedTicketHash"] = requestedTicketHash;
    object["resolvedTicketHash"] = resolvedTicketHash;
    // The date text holds whole seconds only, so a record compares equal after a round trip only
    // when its times carry no fraction.
    object["createdAt"] = files::dateText(createdAt);
    object["updatedAt"] = files::dateText(updatedAt);
    // Stored as text such as "spooled"; decode maps it back through the same table, so a
    // misspelled state is rejected.
    object["state"] = std::string(rawValue(state));
    if (cupsJobID) object["cupsJobID"] = *cupsJobID;
    if (failureMessage) object["failureMessage"] = *failureMessage;
    return files::encode(object);
}

BridgeDurablePrintJobRecord BridgeDurablePrintJobRecord::decode(std::string_view text) {
    const JSON value = parse(text);
    const JSON& object = requireObject(value, "durable print job record");
    // Checked before any field is read, so a file of another version fails on its version and not
    // on some later key.
    files::requireSchemaVersion1(object);
    // Starts from the defaults, so schemaVersion keeps currentSchemaVersion.
    Record record;
    record.helperJobID = requireString(object, "helperJobID");
    record.submissionID = requireString(object, "submissionID");
    record.stagingDirectoryPath = requireString(object, "stagingDirectoryPath");
    record.queueName = requireString(object, "queueName");
    record.jobName = requireString(object, "jobName");
    const JSON& documents = requireValue(object, "documents");
    // An empty array is accepted and gives a record with no documents; any other JSON type is
    // rejected here.
    if (!documents.is_array()) throw JSONDecodingError("\"documents\": expected an array");
    // Appended in array order, which keeps the printing order the file stored.
    for (const JSON& document : documents) record.documents.push_back(decodeDocument(document));
    record.options = requireStringMap(object, "options");
    record.copies = requireInt64(object, "copies");
    record.photoCount = requireInt64(object, "photoCount");
    record.paperSize = requireString(object, "paperSize");
    record.paperType = requireString(object, "paperType");
    record.printQuality = requireString(object, "printQuality");
    record.usesBorderlessMedia = requireBool(object, "usesBorderlessMedia");
    record.configVersion = optionalString(object, "configVersion");
    record.payloadBytes = requireInt64(object, "payloadBytes");
    record.payloadFingerprint = requireString(object, "payloadFingerprint");
    record.validationID = requireString(object, "validationID");
    record.requestedTicketHash = requireString(object, "requestedTicketHash");
    record.resolvedTicketHash = requireString(object, "resolvedTicketHash");
    record.createdAt = files::requireDate(object, "createdAt");
    record.updatedAt = files::requireDate(object, "updatedAt");
    // Looked up in the same table that encode writes from; unknown text throws.
    record.state = files::requireRawValue(object, "state", bridgeDurablePrintJobStateRawValues);
    record.cupsJobID = optionalString(object, "cupsJobID");
    record.failureMessage = optionalString(object, "failureMessage");
    return record;
}

} // namespace zephrin

#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zephrin {

namespace {

using Clock = std::chrono::system_clock;
namespace jd = json_decoding;

// 2001-01-01 00:00:00 UTC, the origin of stored dates.
constexpr Clock::time_point referenceDate = Clock::time_point(std::chrono::seconds(978307200));
// Stored dates beyond about 250 years either side are refused before they overflow the clock, whose
// nanoseconds end in 2262.
constexpr double maximumReferenceSeconds = 8e9;

// Seconds since the reference date, with fraction.
double referenceSeconds(Clock::time_point time) {
    return std::chrono::duration<double>(time - referenceDate).count();
}

// The date of a stored number; throws JSONDecodingError naming key when it is out of range.
Clock::time_point dateFromReferenceSeconds(double seconds, std::string_view key) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > maximumReferenceSeconds)
        throw JSONDecodingError(std::string(key) + ": date out of range");
    return referenceDate + std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whether text is a SHA-256 digest in lower-case hexadecimal.
bool isDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One record of the stored list; throws JSONDecodingError when it is malformed.
PairedDeviceRecord decodeRecord(const jd::JSON& value) {
    const jd::JSON& object = jd::requireObject(value, "paired device record");
    PairedDeviceRecord record;
    record.deviceID = jd::requireString(object, "deviceID");
    record.deviceName = jd::requireString(object, "deviceName");
    record.clientAddress = jd::optionalString(object, "clientAddress");
    record.tokenDigest = jd::requireString(object, "tokenSHA256");
    if (!isDigest(record.tokenDigest)) throw JSONDecodingError("tokenSHA256: expected 64 lower-case hexadecimal digits");
    record.pairedAt = dateFromReferenceSeconds(jd::requireDouble(object, "pairedAt"), "pairedAt");
    record.lastSeenAt = dateFromReferenceSeconds(jd::requireDouble(object, "lastSeenAt"), "lastSeenAt");
    if (const auto revokedAt = jd::optionalDouble(object, "revokedAt"))
        record.revokedAt = dateFromReferenceSeconds(*revokedAt, "revokedAt");
    return record;
}

} // namespace

std::string encodePairedDeviceRecords(const std::vector<PairedDeviceRecord>& records) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PairedDeviceRecord& record : records) {
        nlohmann::ordered_json object;
        object["deviceID"] = record.deviceID;
        object["deviceName"] = record.deviceName;
        if (record.clientAddress) object["clientAddress"] = *record.clientAddress;
        object["tokenSHA256"] = record.tokenDigest;
        object["pairedAt"] = referenceSeconds(record.pairedAt);
        object["lastSeenAt"] = referenceSeconds(record.lastSeenAt);
        if (record.revokedAt) object["revokedAt"] = referenceSeconds(*record.revokedAt);
        list.push_back(std::move(object));
    }
    return list.dump();
}

std::vector<PairedDeviceRecord> decodePairedDeviceRecords(std::string_view text) {
    const jd::JSON list = jd::parse(text);
    if (!list.is_array()) throw JSONDecodingError("paired device records: expected an array");
    std::vector<PairedDeviceRecord> records;
    records.reserve(list.size());
    for (const jd::JSON& value : list) records.push_back(decodeRecord(value));
    return records;
}

} // namespace zephrin

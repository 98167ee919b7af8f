// Feeds a text to the readers of the service's own JSON files that a damaged or edited file reaches:
// the paired-device records and a tracked job of the recent-jobs file. Each may refuse only with its
// documented error, and what it accepts must encode again.
#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include <cstdint>
#include <string_view>

using namespace zephrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        encodePairedDeviceRecords(decodePairedDeviceRecords(text));
    } catch (const JSONDecodingError&) {
    }
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded()) return 0;
    try {
        TrackedBridgeJob::fromJSON(object).toJSON().dump();
    } catch (const JSONDecodingError&) {
    }
    return 0;
}

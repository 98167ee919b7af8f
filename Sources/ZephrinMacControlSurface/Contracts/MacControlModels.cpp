/*
 * Gives the companion apps' printer, print-job and pairing models their display words and their
 * decoding. Printer summaries are copied from the service's printer items. Status and elapsed-time
 * texts are in Chinese, and the pairing code is grouped for reading. Pairing state is decoded
 * strictly from JSON, with each paired device going through MacControlPairedDevice::fromJSON.
 */
#include "ZephrinMacControlSurface/Contracts/MacControlActivePrintJobSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPairingState.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {
using namespace json_decoding;
namespace Key = BridgeAPIConstants::ResponsePayload;

MacControlPrinterSummary MacControlPrinterSummary::from(const BridgeLocalPrinterStatusItem& item) {
    return MacControlPrinterSummary{item.queueName, item.displayName, item.modelName, item.status,
                                    item.profile,   item.printerType, item.connectionMethod, item.lastPrintedAt};
}

std::string_view MacControlPrinterSummary::statusText() const {
    if (status == "idle") return "空闲";
    if (status == "printing") return "正在打印";
    if (status == "searching") return "正在查找";
    if (status == "offline") return "离线";
    // A paused queue stays paused until someone resumes it: the checking word would show for ever.
    if (status == "paused") return "已暂停";
    // Any status not matched above, including "unknown" or an empty string, shows as the checking
    // word.
    return "正在检查";
}

std::string_view MacControlActivePrintJobSummary::stateText() const {
    if (state == "printing") return "正在打印";
    if (state == "queued") return "等待打印";
    // Every state other than printing and queued reads as processing.
    return "正在处理";
}

std::string MacControlActivePrintJobSummary::elapsedText() const {
    // From 60 seconds on, the text shows minutes and leftover seconds: 125 gives "2 分 5 秒", while
    // 59 gives "59 秒".
    if (elapsedSeconds > 59)
        return std::to_string(elapsedSeconds / 60) + " 分 " + std::to_string(elapsedSeconds % 60) + " 秒";
    return std::to_string(elapsedSeconds) + " 秒";
}

MacControlPairedDevice MacControlPairedDevice::fromJSON(const nlohmann::json& object) {
    requireObject(object, "paired device");
    return MacControlPairedDevice{requireString(object, Key::deviceID), requireString(object, Key::deviceName),
                                  requireString(object, Key::clientAddress), requireString(object, Key::pairedAt),
                                  requireString(object, Key::lastSeenAt)};
}

std::string MacControlPairingState::displayCode() const {
    // Counts user-perceived characters rather than bytes, so each multi-byte character counts
    // once. Any count other than six returns the code unchanged.
    const std::vector<std::string_view> characters = userPerceivedCharacters(pairingCode);
    if (characters.size() != 6) return pairingCode;
    std::string code;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // A space goes before the fourth character, so "123456" becomes "123 456".
        if (i == 3) code += ' ';
        code += characters[i];
    }
    return code;
}

MacControlPairingState MacControlPairingState::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "pairing state");
    const JSON& devices = requireValue(root, Key::pairedDevices);
    // The paired devices must be an array, checked before any field is read; an empty array yields
    // no devices.
    if (!devices.is_array()) throw JSONDecodingError(std::string(Key::pairedDevices) + " is not an array");
    MacControlPairingState state;
    state.message = requireString(root, Key::message);
    state.pairingCode = requireString(root, Key::pairingCode);
    state.pairingCodeExpiresAt = requireString(root, Key::pairingCodeExpiresAt);
    state.pairingAllowed = requireBool(root, Key::pairingAllowed);
    state.failedAttempts = requireInt64(root, Key::failedAttempts);
    state.lockedUntil = requireString(root, Key::lockedUntil);
    state.deviceCount = requireInt64(root, Key::deviceCount);
    // Any device entry that is not an object, or lacks one of its string fields, makes the whole
    // decode throw.
    for (const JSON& device : devices) state.pairedDevices.push_back(MacControlPairedDevice::fromJSON(device));
    // An absent or null flag counts as loaded, matching the field's default.
    state.pairedDevicesLoaded = optionalBool(root, Key::pairedDevicesLoaded).value_or(true);
    return state;
}

} // namespace zephrin

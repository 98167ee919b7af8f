// Which user message applies to a queue inspection. Travels as its raw value text; any other text
// gives none. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace zephrin {

enum class QueueInspectionMessageKey {
    mediaEmpty,
    mediaJam,
    doorOpen,
    paused,
    stopped,
    legacyOffline,
    offline,
    connectingToDevice,
    searching,
    queueNotFound,
    unavailableStatus,
};

inline constexpr RawValueTable<QueueInspectionMessageKey, 11> queueInspectionMessageKeyRawValues{{{
    {QueueInspectionMessageKey::mediaEmpty, "mediaEmpty"},
    {QueueInspectionMessageKey::mediaJam, "mediaJam"},
    {QueueInspectionMessageKey::doorOpen, "doorOpen"},
    {QueueInspectionMessageKey::paused, "paused"},
    {QueueInspectionMessageKey::stopped, "stopped"},
    {QueueInspectionMessageKey::legacyOffline, "legacyOffline"},
    {QueueInspectionMessageKey::offline, "offline"},
    {QueueInspectionMessageKey::connectingToDevice, "connectingToDevice"},
    {QueueInspectionMessageKey::searching, "searching"},
    {QueueInspectionMessageKey::queueNotFound, "queueNotFound"},
    {QueueInspectionMessageKey::unavailableStatus, "unavailableStatus"},
}}};

constexpr std::string_view rawValue(QueueInspectionMessageKey key) { return queueInspectionMessageKeyRawValues.rawValue(key); }

// The key whose raw value equals text exactly; none otherwise.
constexpr std::optional<QueueInspectionMessageKey> queueInspectionMessageKeyFromRawValue(std::string_view text) {
    return queueInspectionMessageKeyRawValues.fromRawValue(text);
}

} // namespace zephrin

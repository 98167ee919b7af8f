// The state of the bridge service as the companion apps show it. A plain enumeration.
#pragma once

#include <string_view>

namespace zephrin {

enum class MacControlServiceState { checking, running, offline, error };

// The short Chinese word of the state badge.
constexpr std::string_view shortText(MacControlServiceState state) {
    switch (state) {
    case MacControlServiceState::checking: return "正在检查";
    case MacControlServiceState::running: return "在线";
    case MacControlServiceState::offline: return "离线";
    case MacControlServiceState::error: return "异常";
    }
    return "正在检查";
}

} // namespace zephrin

/*
 * Turns a ControlWindowState and a time into the window's decisions. The checks run in a fixed
 * priority: the printer-checking transition comes first, then refreshing with an empty list, then
 * a pending start, then running, offline and checking. Every function reads only its arguments.
 */
#include "ZephrinDodIzozudControl/ControlRootPresenter.hpp"

#include <algorithm>

namespace zephrin::ControlRootPresenter {
namespace {

// A start is under way while an action is busy, the switch is on and the service is not yet
// running. A stop turns the switch off before it runs, so a stop never matches.
bool startIsUnderWay(const ControlWindowState& state) { return state.isBusy && state.serviceSwitchIsOn && !state.serviceIsRunning; }

} // namespace

// Only a running service with at least one printer still "unknown" can show the transition. With
// no start time recorded, it shows with no time limit.
bool shouldShowCheckingTransition(const ControlWindowState& state, std::chrono::system_clock::time_point now) {
    if (!state.serviceIsRunning) return false;
    const bool anyUnknown =
        std::any_of(state.queues.begin(), state.queues.end(), [](const MacControlPrinterSummary& printer) { return printer.status == "unknown"; });
    if (!anyUnknown) return false;
    if (!state.printerStatusCheckingStartedAt) return true;
    // Example: a start 30 s ago gives 30 < 60, so the transition shows. At 60 s or later this
    // returns false and the window falls through to the other contents.
    return std::chrono::duration<double>(now - *state.printerStatusCheckingStartedAt).count() < printerStatusCheckingTimeoutSeconds;
}

bool shouldShowStatusIssueCard(const ControlWindowState& state) {
    return state.serviceState == MacControlServiceState::error && state.hasBanner;
}

std::string statusOverviewMessage(const ControlWindowState& state, std::chrono::system_clock::time_point now) {
    if (shouldShowCheckingTransition(state, now)) return "正在确认打印机状态。";
    // Example: a running service with three queues gives the found-printers text with 3 in it. A
    // service that is not running shows its own detail text instead.
    if (state.serviceIsRunning && state.queues.empty()) return "暂未发现可用打印机。";
    if (state.serviceIsRunning) return "已发现 " + std::to_string(state.queues.size()) + " 台可用打印机。";
    return state.serviceDetail;
}

std::string_view mainContentID(const ControlWindowState& state, std::chrono::system_clock::time_point now) {
    if (shouldShowCheckingTransition(state, now)) return "checking-printers";
    if (state.isRefreshingPrinters && state.queues.empty()) return "refreshing";
    if (startIsUnderWay(state)) return "starting";
    if (state.serviceIsRunning) return "printers";
    // Any state other than checking lands on offline when the service is not running, including
    // the running and error states.
    if (state.serviceState != MacControlServiceState::checking) return "offline";
    return "checking";
}

std::pair<std::string, std::string> loadingTexts(std::string_view contentID, const ControlWindowState& state) {
    if (contentID == "checking-printers") return {"正在检查中", "正在确认打印机状态。"};
    if (contentID == "refreshing") return {"正在检查中", "正在重新检查打印机状态。"};
    if (contentID == "starting") return {"服务开启中", state.serviceDetail};
    if (contentID == "checking") return {"正在检查", "正在确认助手和打印机状态。"};
    // The "printers" and "offline" contents have no loading view, so both texts are empty.
    return {};
}

std::string_view statusPillText(const ControlWindowState& state) {
    if (startIsUnderWay(state)) return "服务开启中";
    return shortText(state.serviceState);
}

std::string_view statusPillColor(const ControlWindowState& state) {
    if (startIsUnderWay(state)) return "orange";
    switch (state.serviceState) {
    case MacControlServiceState::checking: return "orange";
    case MacControlServiceState::running: return "green";
    case MacControlServiceState::offline: return "gray";
    case MacControlServiceState::error: return "red";
    }
    // Reached only for a value outside the enum's four cases.
    return "orange";
}

std::string_view printerStatusColor(std::string_view status) {
    if (status == "idle") return "green";
    if (status == "printing") return "red";
    if (status == "offline") return "gray";
    // Every other status, "unknown" and "searching" included, is orange.
    return "orange";
}

} // namespace zephrin::ControlRootPresenter

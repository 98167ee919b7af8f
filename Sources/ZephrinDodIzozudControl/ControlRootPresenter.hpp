// The decisions of the control window as pure functions of the view model's state and the current
// time: which main content shows, whether the printers are still being confirmed, the status card's
// message, and the status pill. The window only draws what these say. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlServiceState.hpp"

namespace zephrin {

// What the window reads of the view model.
struct ControlWindowState {
    bool serviceIsRunning = false;
    bool serviceSwitchIsOn = false;
    MacControlServiceState serviceState = MacControlServiceState::checking;
    std::string serviceDetail;
    std::vector<MacControlPrinterSummary> queues;
    bool isBusy = false;
    bool isRefreshingPrinters = false;
    bool hasBanner = false;
    std::optional<std::chrono::system_clock::time_point> printerStatusCheckingStartedAt;
};

namespace ControlRootPresenter {

inline constexpr double printerStatusCheckingTimeoutSeconds = 60.0;

// The service runs but a printer's status is still "unknown", within 60 seconds of the first one.
bool shouldShowCheckingTransition(const ControlWindowState& state, std::chrono::system_clock::time_point now);
// The error card shows in the error state with a banner.
bool shouldShowStatusIssueCard(const ControlWindowState& state);
std::string statusOverviewMessage(const ControlWindowState& state, std::chrono::system_clock::time_point now);
// "checking-printers", "refreshing", "starting", "printers", "offline" or "checking".
std::string_view mainContentID(const ControlWindowState& state, std::chrono::system_clock::time_point now);
// The title and detail of the loading view for the loading contents; empty for the others.
std::pair<std::string, std::string> loadingTexts(std::string_view contentID, const ControlWindowState& state);

// "服务开启中" while a start runs, else the state's short word.
std::string_view statusPillText(const ControlWindowState& state);
// The pill's colour name: "orange", "green", "gray" or "red".
std::string_view statusPillColor(const ControlWindowState& state);
// The colour name of a printer status: idle green, printing red, searching orange, offline gray, else orange.
std::string_view printerStatusColor(std::string_view status);

} // namespace ControlRootPresenter
} // namespace zephrin

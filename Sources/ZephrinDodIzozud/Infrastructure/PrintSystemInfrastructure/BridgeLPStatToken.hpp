// The fixed words of `lpstat -t` output in English and Simplified Chinese that the snapshot parser
// looks for. Compile-time constants; safe from any thread.
#pragma once

#include <array>
#include <string_view>

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressAttribute.hpp"
#include "ZephrinBridgeCore/Printer/BridgePrinterReason.hpp"

namespace zephrin::BridgeLPStatToken {

inline constexpr std::string_view englishDevicePrefix = "device for ";
inline constexpr std::string_view chineseDevicePrefix = "用于";
inline constexpr std::string_view chineseDeviceSuffix = "的设备";
inline constexpr std::string_view chineseColon = "：";
inline constexpr std::string_view asciiColon = ":";
inline constexpr std::string_view englishAcceptingRequestsPrefix = " accepting requests";
inline constexpr std::string_view englishNotAcceptingRequestsPrefix = " not accepting requests";
inline constexpr std::string_view chineseAcceptingRequestsPrefix = "正在接受请求";
inline constexpr std::string_view chineseNotAcceptingRequestsPrefix = "不接受请求";
inline constexpr std::string_view englishPrinterPrefix = "printer ";
inline constexpr std::string_view chinesePrinterPrefix = "打印机";
// Debian's Chinese catalogue words its lines differently: "Q 自从 <date> 开始接受请求" or "… 不再接受请求",
// and "打印机 Q 目前空闲。从 <date> 开始启用" or "打印机 Q 从 <date> 开始被禁用 -", with blanks around the
// queue name. Only a line that carries these words is read in that form.
inline constexpr std::string_view debianChineseAcceptingSincePrefix = " 自从 ";
inline constexpr std::string_view debianChineseAcceptingRequestsWords = "开始接受请求";
inline constexpr std::string_view debianChineseNotAcceptingRequestsWords = "不再接受请求";
inline constexpr std::string_view debianChinesePrinterPrefix = "打印机 ";
inline constexpr std::string_view debianChineseEnabledWords = "开始启用";
inline constexpr std::string_view debianChineseDisabledWords = "开始被禁用";
inline constexpr std::string_view debianChineseIdleWords = "目前空闲";
inline constexpr std::string_view underscore = "_";
inline constexpr std::string_view hyphen = "-";

// Needles of the printer line's status text, by state; the English ones are CUPS printer-state
// reason keywords and the job-state word "printing".
inline constexpr std::array<std::string_view, 2> searchingStateNeedles{BridgePrinterReason::connectingToDevice, "正在连接"};
inline constexpr std::array<std::string_view, 4> offlineStateNeedles{BridgePrinterReason::offline, BridgePrinterReason::unreachable,
                                                                     "无法定位", "不可达"};
inline constexpr std::array<std::string_view, 12> pausedStateNeedles{
    BridgePrinterReason::mediaEmpty, BridgePrinterReason::paperEmpty, BridgePrinterReason::mediaJam,
    BridgePrinterReason::paperJam,   BridgePrinterReason::doorOpen,   BridgePrinterReason::coverOpen,
    "stopped",                       "disabled",                      BridgePrinterReason::paused,
    "已停用",                        "已禁用",                        "暂停"};
inline constexpr std::array<std::string_view, 4> printingStateNeedles{"processing", BridgeJobStateValue::printing, "正在打印", "忙"};
inline constexpr std::array<std::string_view, 2> idleStateNeedles{"idle", "闲置"};

} // namespace zephrin::BridgeLPStatToken

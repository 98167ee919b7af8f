#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeLPStatSnapshotParser.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeLPStatToken.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"

namespace zephrin::BridgeLPStatSnapshotParser {
namespace {

namespace Token = BridgeLPStatToken;

using QueueAndDevice = std::pair<std::string, std::string>;

// The lines of the output, each trimmed, blank ones left out.
std::vector<std::string> nonEmptyTrimmedLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        std::string line = trimmingWhitespaceAndNewlines(output.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// True when text begins with prefix, ASCII letters compared without regard to case. For the
// English tokens this is the same as comparing the lower-cased text: no other character
// lower-cases to a letter they contain.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// The text with every occurrence of from, left to right, replaced by to.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Both parts trimmed; nothing when either is then empty.
std::optional<QueueAndDevice> cleanPair(std::string_view queuePart, std::string_view devicePart) {
    std::string queue = trimmingWhitespaceAndNewlines(queuePart);
    std::string device = trimmingWhitespaceAndNewlines(devicePart);
    if (queue.empty() || device.empty()) return std::nullopt;
    return QueueAndDevice{std::move(queue), std::move(device)};
}

// The queue and device address of an English or Chinese device line; nothing for any other line.
std::optional<QueueAndDevice> parseDeviceLine(std::string_view line) {
    if (line.starts_with(Token::englishDevicePrefix)) {
        const std::string_view rest = line.substr(Token::englishDevicePrefix.size());
        const std::size_t colon = rest.find(Token::asciiColon);
        if (colon == std::string_view::npos) return std::nullopt;
        return cleanPair(rest.substr(0, colon), rest.substr(colon + Token::asciiColon.size()));
    }
    if (line.starts_with(Token::chineseDevicePrefix)) {
        const std::string_view rest = line.substr(Token::chineseDevicePrefix.size());
        std::string_view separator = Token::chineseColon;
        std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) {
            separator = Token::asciiColon;
            at = rest.find(separator);
        }
        if (at == std::string_view::npos) return std::nullopt;
        const std::string queuePart = replacingAll(std::string(rest.substr(0, at)), Token::chineseDeviceSuffix, "");
        return cleanPair(queuePart, rest.substr(at + separator.size()));
    }
    return std::nullopt;
}

// The longest known queue name that text begins with (exact case); nothing when none does.
// Requires: namesLongestFirst is ordered by decreasing length.
std::optional<std::string> matchingQueue(std::string_view text, const std::vector<std::string>& namesLongestFirst) {
    for (const std::string& name : namesLongestFirst)
        if (text.starts_with(name)) return name;
    return std::nullopt;
}

// True when any needle occurs anywhere in the text.
template <std::size_t N>
bool containsAny(const std::array<std::string_view, N>& needles, std::string_view text) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// The state whose needles occur first in order of precedence; unknown when none does.
BridgeCUPSQueueState classify(const std::string& statusText) {
    if (containsAny(Token::searchingStateNeedles, statusText)) return BridgeCUPSQueueState::searching;
    if (containsAny(Token::offlineStateNeedles, statusText)) return BridgeCUPSQueueState::offline;
    if (containsAny(Token::pausedStateNeedles, statusText)) return BridgeCUPSQueueState::paused;
    if (containsAny(Token::printingStateNeedles, statusText)) return BridgeCUPSQueueState::printing;
    if (containsAny(Token::idleStateNeedles, statusText)) return BridgeCUPSQueueState::idle;
    return BridgeCUPSQueueState::unknown;
}

// Whether the rest of an accepting line says the queue accepts jobs; none when it says neither.
std::optional<bool> acceptance(std::string_view rest) {
    if (rest.starts_with(Token::chineseAcceptingRequestsPrefix) || startsWithIgnoringASCIICase(rest, Token::englishAcceptingRequestsPrefix))
        return true;
    if (rest.starts_with(Token::chineseNotAcceptingRequestsPrefix) ||
        startsWithIgnoringASCIICase(rest, Token::englishNotAcceptingRequestsPrefix))
        return false;
    if (rest.starts_with(Token::debianChineseAcceptingSincePrefix)) {
        if (rest.find(Token::debianChineseAcceptingRequestsWords) != std::string_view::npos) return true;
        if (rest.find(Token::debianChineseNotAcceptingRequestsWords) != std::string_view::npos) return false;
    }
    return std::nullopt;
}

// The line after the printer-line prefix; nothing when the line is no printer line.
std::optional<std::string_view> afterPrinterPrefix(std::string_view line) {
    if (line.starts_with(Token::chinesePrinterPrefix)) return line.substr(Token::chinesePrinterPrefix.size());
    if (startsWithIgnoringASCIICase(line, Token::englishPrinterPrefix)) return line.substr(Token::englishPrinterPrefix.size());
    return std::nullopt;
}

// The status text of a printer line after its queue name: trimmed, in lower case, "_" as "-".
std::string normalisedStatusText(std::string_view rest) {
    return replacingAll(lowercased(trimmingWhitespaceAndNewlines(rest)), Token::underscore, Token::hyphen);
}

// The queue and state of a printer line in Debian's Chinese form ("打印机 Q 目前空闲。从 … 开始启用",
// "打印机 Q 从 … 开始被禁用 -"); nothing for any other line, so the blank forms without these words
// stay unread.
std::optional<std::pair<std::string, BridgeCUPSQueueState>> debianChinesePrinterLine(
    std::string_view line, const std::vector<std::string>& namesLongestFirst) {
    if (!line.starts_with(Token::debianChinesePrinterPrefix)) return std::nullopt;
    const std::string_view remainder = line.substr(Token::debianChinesePrinterPrefix.size());
    const auto queue = matchingQueue(remainder, namesLongestFirst);
    if (!queue || !remainder.substr(queue->size()).starts_with(' ')) return std::nullopt;
    const std::string statusText = normalisedStatusText(remainder.substr(queue->size()));
    const bool disabled = statusText.find(Token::debianChineseDisabledWords) != std::string::npos;
    if (!disabled && statusText.find(Token::debianChineseEnabledWords) == std::string::npos) return std::nullopt;
    BridgeCUPSQueueState state = classify(statusText);
    if (state == BridgeCUPSQueueState::unknown && disabled) state = BridgeCUPSQueueState::paused;
    else if (state == BridgeCUPSQueueState::unknown && statusText.find(Token::debianChineseIdleWords) != std::string::npos)
        state = BridgeCUPSQueueState::idle;
    return std::pair{*queue, state};
}

} // namespace

std::vector<BridgeCUPSQueueSnapshot> parse(std::string_view output) {
    const std::vector<std::string> lines = nonEmptyTrimmedLines(output);

    std::vector<std::string> namesInOrder;
    std::map<std::string, std::string> deviceURIs;
    for (const std::string& line : lines) {
        auto pair = parseDeviceLine(line);
        if (!pair) continue;
        if (!deviceURIs.contains(pair->first)) namesInOrder.push_back(pair->first);
        deviceURIs[pair->first] = std::move(pair->second);
    }
    if (namesInOrder.empty()) return {};

    std::vector<std::string> namesLongestFirst = namesInOrder;
    std::stable_sort(namesLongestFirst.begin(), namesLongestFirst.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    std::map<std::string, bool> accepting;
    std::map<std::string, BridgeCUPSQueueState> states;
    for (const std::string& line : lines) {
        if (const auto queue = matchingQueue(line, namesLongestFirst)) {
            const std::string_view rest = std::string_view(line).substr(queue->size());
            if (const auto accepts = acceptance(rest)) accepting[*queue] = *accepts;
        }
        if (const auto remainder = afterPrinterPrefix(line)) {
            if (const auto queue = matchingQueue(*remainder, namesLongestFirst))
                states[*queue] = classify(normalisedStatusText(remainder->substr(queue->size())));
            else if (const auto debian = debianChinesePrinterLine(line, namesLongestFirst))
                states[debian->first] = debian->second;
        }
    }

    std::vector<BridgeCUPSQueueSnapshot> snapshots;
    for (const std::string& name : sortedInLocalizedStandardOrder(namesInOrder)) {
        BridgeCUPSQueueSnapshot snapshot{name, deviceURIs.at(name), BridgeCUPSQueueState::unknown, std::nullopt};
        if (const auto state = states.find(name); state != states.end()) snapshot.state = state->second;
        if (const auto accepts = accepting.find(name); accepts != accepting.end()) snapshot.acceptsJobs = accepts->second;
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

} // namespace zephrin::BridgeLPStatSnapshotParser

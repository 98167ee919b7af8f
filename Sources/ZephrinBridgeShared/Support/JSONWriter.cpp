#include "ZephrinBridgeShared/Support/JSONWriter.hpp"

namespace zephrin {

std::string escapeJSONSlashes(std::string_view compactJSON) {
    std::string text;
    text.reserve(compactJSON.size() + 8);
    for (const char c : compactJSON) {
        if (c == '/') text.push_back('\\');
        text.push_back(c);
    }
    return text;
}

} // namespace zephrin

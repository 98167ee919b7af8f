#include "ZephrinBridgeShared/Support/JSONWriter.hpp"

namespace zephrin {

std::string escapeJSONSlashes(std::string_view compactJSON) {
    std::string text;
    text.reserve(compactJSON.size() + 8);
    // Copied in runs between slashes: most texts have none or few.
    std::size_t runStart = 0;
    for (std::size_t slash = compactJSON.find('/'); slash != std::string_view::npos; slash = compactJSON.find('/', runStart)) {
        text.append(compactJSON.substr(runStart, slash - runStart));
        text.append("\\/");
        runStart = slash + 1;
    }
    text.append(compactJSON.substr(runStart));
    return text;
}

} // namespace zephrin

/*
 * Encodes a render job as helper arguments and decodes them back. It also writes and reads the
 * helper's reply: "rendered" with width and height, or "failed" with code, width, height and the
 * error's text. A failed reply is turned back into an equal PWGRasterRenderError by ofCase and
 * thrown, so the service meets the helper's error as its own.
 */
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"

#include <charconv>
#include <cstdint>
#include <map>

namespace zephrin {
namespace {

// Each word ends in a space, so a prefix match also marks where the numbers start.
constexpr std::string_view renderedWord = "rendered ";
constexpr std::string_view failedWord = "failed ";

// Reads a decimal number and the one space after it from the front of text; none when there is none.
template <typename Number>
std::optional<Number> takeNumber(std::string_view& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number must be followed by a space, so one that ends the text fails. That is why the
    // success reply ends with a space. For a signed Number, from_chars also takes a leading "-".
    if (error != std::errc{} || end == text.data() + text.size() || *end != ' ') return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return value;
}

} // namespace

std::vector<std::string> rasterRenderHelperArguments(const RasterRenderHelperJob& job) {
    // The size comes first, then name and value pairs, so the count is always odd;
    // rasterRenderHelperJob relies on that.
    std::vector<std::string> arguments{std::to_string(job.bodySize)};
    for (const auto& [name, value] : job.settings.headers()) {
        arguments.push_back(name);
        arguments.push_back(value);
    }
    return arguments;
}

std::optional<RasterRenderHelperJob> rasterRenderHelperJob(const std::vector<std::string>& arguments) {
    // An empty or even count means the size is missing or a value has no name.
    if (arguments.empty() || arguments.size() % 2 == 0) return std::nullopt;
    RasterRenderHelperJob job;
    std::string_view size = arguments.front();
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), job.bodySize);
    // The whole first argument must be digits: "12x" and "-1" give none.
    if (error != std::errc{} || end != size.data() + size.size()) return std::nullopt;
    std::map<std::string, std::string> headers;
    // index + 1 stays in range because the count is odd.
    for (std::size_t index = 1; index < arguments.size(); index += 2) headers.emplace(arguments[index], arguments[index + 1]);
    try {
        // The settings are checked again. Bad values give none rather than an exception, so they
        // are treated like any other foreign arguments.
        job.settings = RasterRenderSettings::fromHeaders(headers);
    } catch (const PWGRasterRenderError&) {
        return std::nullopt;
    }
    return job;
}

std::string rasterRenderHelperReply(const RasterImageSize& image) {
    // The trailing space is what takeNumber needs after the height.
    return std::string(renderedWord) + std::to_string(image.width) + " " + std::to_string(image.height) + " ";
}

std::string rasterRenderHelperReply(const PWGRasterRenderError& error) {
    // The code is the enumerator's position, and the text goes last with no framing, so it may
    // hold spaces. invalidDPI("9000") becomes "failed 1 0 0 9000".
    return std::string(failedWord) + std::to_string(static_cast<int>(error.code())) + " " + std::to_string(error.width()) + " " +
           std::to_string(error.height()) + " " + error.value();
}

std::optional<RasterImageSize> imageSizeFromRasterRenderHelperReply(std::string_view reply) {
    if (reply.starts_with(renderedWord)) {
        reply.remove_prefix(renderedWord.size());
        const auto width = takeNumber<std::int64_t>(reply);
        const auto height = takeNumber<std::int64_t>(reply);
        // Anything left after the height makes the reply unreadable.
        if (!width || !height || !reply.empty()) return std::nullopt;
        return RasterImageSize{*width, *height};
    }
    if (!reply.starts_with(failedWord)) return std::nullopt;
    reply.remove_prefix(failedWord.size());
    const auto code = takeNumber<int>(reply);
    const auto width = takeNumber<std::int64_t>(reply);
    const auto height = takeNumber<std::int64_t>(reply);
    // bitmapContextFailed is the last enumerator, so it bounds the codes; an out-of-range code
    // gives none. Whatever remains of the reply becomes the error's text.
    const int lastCode = static_cast<int>(PWGRasterRenderError::Code::bitmapContextFailed);
    if (!code || *code < 0 || *code > lastCode || !width || !height) return std::nullopt;
    throw PWGRasterRenderError::ofCase(static_cast<PWGRasterRenderError::Code>(*code), std::string(reply), *width, *height);
}

} // namespace zephrin

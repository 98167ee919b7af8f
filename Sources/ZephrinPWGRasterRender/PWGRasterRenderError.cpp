/*
 * Builds each kind of render error with its code, its user-facing message and, where one applies,
 * the offending value or the raster size. ofCase rebuilds an error from just a code and those
 * fields, giving the same message the matching factory makes.
 */
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"

namespace zephrin {

// Factories that leave out value or the size rely on the declared defaults. description is what
// what() returns.
PWGRasterRenderError::PWGRasterRenderError(Code code, const std::string& description, std::string value,
                                           std::int64_t width, std::int64_t height)
    : std::runtime_error(description), code_(code), value_(std::move(value)), width_(width), height_(height) {}

PWGRasterRenderError PWGRasterRenderError::invalidPaperSize(std::string value) {
    // The value goes both into the message and into value_, so ofCase can rebuild the same text
    // from it.
    return {Code::invalidPaperSize, "不支持的 PWG 纸张尺寸：" + value + "。", value};
}

PWGRasterRenderError PWGRasterRenderError::invalidDPI(std::string value) {
    return {Code::invalidDPI, "不支持的 PWG DPI：" + value + "，仅支持 72...720 的整数。", value};
}

PWGRasterRenderError PWGRasterRenderError::invalidOrientation(std::string value) {
    return {Code::invalidOrientation, "不支持的 PWG 页面方向：" + value + "。", value};
}

PWGRasterRenderError PWGRasterRenderError::invalidScaling(std::string value) {
    return {Code::invalidScaling, "不支持的 PWG 缩放策略：" + value + "。", value};
}

PWGRasterRenderError PWGRasterRenderError::invalidMargin(std::string value) {
    return {Code::invalidMargin, "不支持的 PWG 边距参数：" + value + "。", value};
}

PWGRasterRenderError PWGRasterRenderError::invalidMediaType(std::string value) {
    return {Code::invalidMediaType, "不支持的 PWG media-type：" + value + "。", value};
}

PWGRasterRenderError PWGRasterRenderError::rasterTooLarge(std::int64_t width, std::int64_t height) {
    // The size is kept in width_ and height_ with an empty value, and both numbers appear in the
    // message, as in 20000x30000.
    return {Code::rasterTooLarge,
            "PWG Raster 输出尺寸过大：" + std::to_string(width) + "x" + std::to_string(height) + "，请降低 DPI 或缩小纸张。",
            {}, width, height};
}

PWGRasterRenderError PWGRasterRenderError::cupsWriteFailed(std::string text) {
    // An empty text falls back to a generic message while value_ stays empty, so ofCase with an
    // empty value yields the same fallback.
    return {Code::cupsWriteFailed, text.empty() ? "CUPS 生成 PWG Raster 失败。" : text, text};
}

PWGRasterRenderError PWGRasterRenderError::outputReadFailed(std::string text) {
    // Unlike cupsWriteFailed, the text is always wrapped in a fixed sentence, even when it is
    // empty.
    return {Code::outputReadFailed, "无法读取 CUPS 生成的 PWG Raster 文件：" + text + "。", text};
}

PWGRasterRenderError PWGRasterRenderError::unauthorized() { return {Code::unauthorized, "授权失败，请重新配对Lumeko助手。"}; }

PWGRasterRenderError PWGRasterRenderError::emptyBody() { return {Code::emptyBody, "没有收到可渲染的图片。"}; }

PWGRasterRenderError PWGRasterRenderError::requestTooLarge() { return {Code::requestTooLarge, "图片文件过大，请压缩后重试。"}; }

PWGRasterRenderError PWGRasterRenderError::unsupportedContentType() {
    return {Code::unsupportedContentType, "PWG Raster 渲染插件当前只接受 JPEG / PNG 单张图片。"};
}

PWGRasterRenderError PWGRasterRenderError::invalidImageData() { return {Code::invalidImageData, "无法读取图片数据。"}; }

PWGRasterRenderError PWGRasterRenderError::undecodableImage() { return {Code::undecodableImage, "无法解码图片数据。"}; }

PWGRasterRenderError PWGRasterRenderError::bitmapContextFailed() {
    return {Code::bitmapContextFailed, "无法创建 PWG Raster 位图画布。"};
}

PWGRasterRenderError PWGRasterRenderError::ofCase(Code code, std::string value, std::int64_t width, std::int64_t height) {
    // Each code maps to its own factory, so the rebuilt message matches what that factory makes.
    // Fields a code does not use are ignored.
    switch (code) {
    case Code::invalidPaperSize: return invalidPaperSize(std::move(value));
    case Code::invalidDPI: return invalidDPI(std::move(value));
    case Code::invalidOrientation: return invalidOrientation(std::move(value));
    case Code::invalidScaling: return invalidScaling(std::move(value));
    case Code::invalidMargin: return invalidMargin(std::move(value));
    case Code::invalidMediaType: return invalidMediaType(std::move(value));
    case Code::rasterTooLarge: return rasterTooLarge(width, height);
    case Code::cupsWriteFailed: return cupsWriteFailed(std::move(value));
    case Code::outputReadFailed: return outputReadFailed(std::move(value));
    case Code::unauthorized: return unauthorized();
    case Code::emptyBody: return emptyBody();
    case Code::requestTooLarge: return requestTooLarge();
    case Code::unsupportedContentType: return unsupportedContentType();
    case Code::invalidImageData: return invalidImageData();
    case Code::undecodableImage: return undecodableImage();
    case Code::bitmapContextFailed: return bitmapContextFailed();
    }
    // Reached only for a value outside the listed codes, such as one cast from an unknown number.
    // It falls back to bitmapContextFailed.
    return bitmapContextFailed();
}

} // namespace zephrin

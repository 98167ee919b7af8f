#include "ZephrinPWGRasterRender/Helper/RasterImageRenderer.hpp"

#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZephrinCUPSRaster/ZephrinWritePWGRaster.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"

namespace zephrin {
namespace {

using vips::VImage;

// libvips sizes the line cache of a sequential decode, the buffers between its steps and the sink's
// write-behind buffers from its tile height: at its default of 128 rows the cache alone holds some
// 400 decoded rows of the full-width photo, and a render of a 12-megapixel one peaks about 7 MiB
// higher than at 32 rows, which still give each of the two workers a strip of its own. The pixels do
// not change. The height is only settable as one of libvips's command-line options, so it is parsed
// from one.
void setImageLibraryTileHeight(int rows) {
    GOptionContext* context = g_option_context_new(nullptr);
    g_option_context_set_help_enabled(context, FALSE);
    GOptionGroup* group = g_option_group_new("vips", "", "", nullptr, nullptr);
    vips_add_option_entries(group);
    // The context owns the group from here on.
    g_option_context_set_main_group(context, group);
    std::string option = "--vips-tile-height=" + std::to_string(rows);
    std::array<char*, 3> arguments{const_cast<char*>("ZephrinDodIzozud"), option.data(), nullptr};
    int count = 2;
    char** pointer = arguments.data();
    // A refusal leaves libvips's own height, which only costs memory.
    g_option_context_parse(context, &count, &pointer, nullptr);
    g_option_context_free(context);
}

// Starts libvips once per process; false when it cannot start. The settings are process-wide: the
// render helper uses libvips for nothing else.
bool imageLibraryStarted() {
    static const bool started = [] {
        if (VIPS_INIT("ZephrinDodIzozud") != 0) return false;
        // Cached operations would keep decoded images alive after a render and could answer a later
        // request whose body happens to sit at the same address.
        vips_cache_set_max(0);
        // A JPEG decodes row after row, so more workers per render mostly add buffers: two keep a render
        // as fast as eight at half the memory, and the service runs several renders side by side.
        vips_concurrency_set(2);
        setImageLibraryTileHeight(32);
        // Only the JPEG and PNG decoders ever see a request body.
        vips_operation_block_set("VipsForeignLoad", TRUE);
        vips_operation_block_set("VipsForeignLoadJpeg", FALSE);
        vips_operation_block_set("VipsForeignLoadPng", FALSE);
        return true;
    }();
    return started;
}

enum class ImageFormat { jpeg, png };

// The format whose signature the body begins with; none for any other bytes.
std::optional<ImageFormat> sniffedFormat(std::string_view body) {
    if (body.starts_with("\xFF\xD8\xFF")) return ImageFormat::jpeg;
    if (body.starts_with("\x89PNG\r\n\x1A\n")) return ImageFormat::png;
    return std::nullopt;
}

// A libvips blob over the request body, without copying it.
class BodyBlob {
public:
    explicit BodyBlob(std::string_view body) : blob_(vips_blob_new(nullptr, body.data(), body.size())) {}
    ~BodyBlob() { vips_area_unref(VIPS_AREA(blob_)); }
    BodyBlob(const BodyBlob&) = delete;
    BodyBlob& operator=(const BodyBlob&) = delete;

    VipsBlob* get() const { return blob_; }

private:
    VipsBlob* blob_;
};

// The image in 8-bit sRGB: converted from its embedded profile when it has one that libvips can
// use, else taken as sRGB (or converted from its own colour space, such as CMYK or grey).
VImage inSRGB(VImage image) {
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        try {
            return image.icc_transform("srgb", VImage::option()->set("embedded", true));
        } catch (const vips::VError&) {
            vips_error_clear();
        }
    }
    if (image.format() == VIPS_FORMAT_UCHAR && image.interpretation() == VIPS_INTERPRETATION_sRGB) return image;
    return image.colourspace(VIPS_INTERPRETATION_sRGB);
}

// True for a CMYK JPEG that carries its own profile.
bool isCMYKWithProfile(const VImage& header) {
    return header.interpretation() == VIPS_INTERPRETATION_CMYK && header.get_typeof(VIPS_META_ICC_NAME) != 0;
}

// A CMYK JPEG scaled to width x height (upright; within it for fit) in sRGB through its own profile.
// libvips's thumbnail turns CMYK into sRGB with a built-in CMYK profile while it shrinks and ignores
// the embedded one (10 to 13 levels darker on average), so the image is shrunk by the decoder,
// converted with its own profile and only then resized. A profile libvips cannot use falls back to
// the built-in conversion.
VImage scaledThroughEmbeddedProfile(const BodyBlob& blob, const VImage& header, std::int64_t width, std::int64_t height,
                                    RasterScaling scaling) {
    // Resized as stored and turned upright last, when the image is small.
    const bool swapped = vips_image_get_orientation_swap(header.get_image()) != 0;
    if (swapped) std::swap(width, height);
    int shrink = 1;
    while (shrink < 8 && header.width() / (shrink * 2) >= width && header.height() / (shrink * 2) >= height) shrink *= 2;
    const VImage loaded = VImage::jpegload_buffer(
        blob.get(), VImage::option()->set("shrink", shrink)->set("access", VIPS_ACCESS_SEQUENTIAL));
    VImage converted;
    try {
        converted = loaded.icc_transform("srgb", VImage::option()->set("embedded", true));
    } catch (const vips::VError&) {
        vips_error_clear();
        converted = loaded.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    double horizontal = static_cast<double>(width) / converted.width();
    double vertical = static_cast<double>(height) / converted.height();
    if (scaling == RasterScaling::fit) horizontal = vertical = std::min(horizontal, vertical);
    VImage resized = converted.resize(horizontal, VImage::option()->set("vscale", vertical));
    if (vips_image_get_orientation(header.get_image()) > 1) resized = resized.copy_memory().autorot();
    return resized;
}

// The upright image scaled for the box in 8-bit sRGB, transparency laid on white: as large as the box
// or larger (fill, to be cut to the box), inside it (fit), or exactly the box (stretch).
VImage scaledImage(std::string_view body, const RasterImageSize& image, const RasterPixelBox& box, RasterScaling scaling) {
    std::int64_t width = box.width;
    std::int64_t height = box.height;
    if (scaling == RasterScaling::fill) {
        // The size that covers the box; cutting it afterwards is cheaper than the decoder's own crop.
        const double scale = std::max(static_cast<double>(box.width) / static_cast<double>(image.width),
                                      static_cast<double>(box.height) / static_cast<double>(image.height));
        width = std::max<std::int64_t>(box.width, std::llround(static_cast<double>(image.width) * scale));
        height = std::max<std::int64_t>(box.height, std::llround(static_cast<double>(image.height) * scale));
    }
    width = std::min<std::int64_t>(width, VIPS_MAX_COORD);
    height = std::min<std::int64_t>(height, VIPS_MAX_COORD);
    const BodyBlob blob(body);
    VImage scaled;
    const std::optional<VImage> jpegHeader = sniffedFormat(body) == ImageFormat::jpeg
                                                 ? std::optional(VImage::jpegload_buffer(blob.get(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)))
                                                 : std::nullopt;
    if (jpegHeader && isCMYKWithProfile(*jpegHeader)) {
        scaled = scaledThroughEmbeddedProfile(blob, *jpegHeader, width, height, scaling);
    } else {
        // Both formats stream, so the full-size image is never held; the JPEG decoder also shrinks while
        // it loads when the image is at least four times the size wanted.
        scaled = inSRGB(VImage::thumbnail_buffer(blob.get(), static_cast<int>(width),
                                                 VImage::option()
                                                     ->set("height", static_cast<int>(height))
                                                     ->set("size", scaling == RasterScaling::fit ? VIPS_SIZE_BOTH : VIPS_SIZE_FORCE)));
    }
    if (scaled.format() != VIPS_FORMAT_UCHAR) scaled = scaled.cast(VIPS_FORMAT_UCHAR);
    if (scaled.has_alpha()) scaled = scaled.flatten(VImage::option()->set("background", std::vector<double>{255.0}));
    if (scaled.bands() > 3) scaled = scaled.extract_band(0, VImage::option()->set("n", 3));
    return scaled;
}

// The image centred on the box and cut to it, on a white page.
VImage placedOnPage(VImage image, const RasterPageLayout& layout) {
    const RasterPixelBox& box = layout.printable;
    const int width = std::min(image.width(), static_cast<int>(box.width));
    const int height = std::min(image.height(), static_cast<int>(box.height));
    if (width != image.width() || height != image.height())
        image = image.crop((image.width() - width) / 2, (image.height() - height) / 2, width, height);
    const int x = static_cast<int>(box.x + (box.width - width) / 2);
    const int y = static_cast<int>(box.y + (box.height - height) / 2);
    return image.embed(x, y, static_cast<int>(layout.width), static_cast<int>(layout.height),
                       VImage::option()
                           ->set("extend", VIPS_EXTEND_BACKGROUND)
                           ->set("background", std::vector<double>{255.0, 255.0, 255.0}));
}

// Hands each band of rows that libvips finishes to the writer, top to bottom (the sink calls it in
// that order, with whole rows); a band the writer cannot take stops the sink.
int writeBand(VipsRegion* region, VipsRect* area, void* target) {
    auto* writer = static_cast<PWGRasterPageWriter*>(target);
    // A band is one piece of memory with rows back to back when the region owns its pixels at the band's width.
    const auto rowBytes = static_cast<std::size_t>(area->width) * 3;
    if (static_cast<std::size_t>(VIPS_REGION_LSKIP(region)) == rowBytes && area->left == region->valid.left)
        return writer->writeRows(VIPS_REGION_ADDR(region, area->left, area->top), area->height) ? 0 : -1;
    for (int row = 0; row < area->height; ++row)
        if (!writer->writeRows(VIPS_REGION_ADDR(region, area->left, area->top + row), 1)) return -1;
    return 0;
}
} // namespace

RasterImageSize inspectRasterImage(std::string_view body, std::int64_t maxBufferedPixels) {
    if (!imageLibraryStarted()) throw PWGRasterRenderError::bitmapContextFailed();
    const auto format = sniffedFormat(body);
    if (!format) throw PWGRasterRenderError::invalidImageData();
    try {
        const BodyBlob blob(body);
        auto* options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
        const VImage header = *format == ImageFormat::jpeg ? VImage::jpegload_buffer(blob.get(), options)
                                                           : VImage::pngload_buffer(blob.get(), options);
        const std::int64_t width = header.width();
        const std::int64_t height = header.height();
        const bool interlaced = header.get_typeof("interlaced") != 0 && header.get_int("interlaced") != 0;
        const bool wideRows = *format == ImageFormat::png && width > maxPNGRowPixels;
        if (width * height > maxDeclaredImagePixels || wideRows || (interlaced && width * height > maxBufferedPixels))
            throw PWGRasterRenderError::undecodableImage();
        if (vips_image_get_orientation_swap(header.get_image())) return {height, width};
        return {width, height};
    } catch (const vips::VError&) {
        vips_error_clear();
        throw PWGRasterRenderError::undecodableImage();
    }
}

void writeRasterPage(std::string_view body, const RasterImageSize& image, const RasterPageLayout& layout, RasterScaling scaling, int dpi,
                     const char* mediaType, const char* outputType, int output) {
    if (!imageLibraryStarted()) {
        ::close(output);
        throw PWGRasterRenderError::bitmapContextFailed();
    }
    VImage drawn;
    try {
        drawn = placedOnPage(scaledImage(body, image, layout.printable, scaling), layout);
    } catch (const vips::VError&) {
        vips_error_clear();
        ::close(output);
        throw PWGRasterRenderError::undecodableImage();
    }
    PWGRasterPageWriter writer(output, static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height), dpi, mediaType,
                               outputType);
    if (!writer.ready()) throw PWGRasterRenderError::cupsWriteFailed(writer.failure());
    if (vips_sink_disc(drawn.get_image(), writeBand, &writer) != 0) {
        vips_error_clear();
        // The writer stopped the sink when it could not write; otherwise the pixels could not be made.
        if (!writer.ready()) throw PWGRasterRenderError::cupsWriteFailed(writer.failure());
        throw PWGRasterRenderError::undecodableImage();
    }
    if (!writer.finish()) throw PWGRasterRenderError::cupsWriteFailed(writer.failure());
}

} // namespace zephrin

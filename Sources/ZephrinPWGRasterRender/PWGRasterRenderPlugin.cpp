#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinCUPSRaster/ZephrinWritePWGRaster.hpp"
#include "ZephrinPWGRasterRender/RasterImageRenderer.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {
namespace {

namespace Header = BridgeAPIConstants::Header;
namespace PWGHeader = BridgeAPIConstants::PWGHeader;
namespace ContentType = BridgeAPIConstants::ContentType;

constexpr std::size_t writerErrorBufferSize = 512;
constexpr char outputType[] = "Photo";

// Throws the first refusal among token, empty body, body size and content type.
void validateRequest(const PWGRasterRenderRequest& request, std::string_view pairingToken) {
    const auto token = request.header(Header::bridgeToken);
    if (!token || trimmingWhitespaceAndNewlines(*token) != pairingToken) throw PWGRasterRenderError::unauthorized();
    if (request.body.empty()) throw PWGRasterRenderError::emptyBody();
    if (static_cast<std::int64_t>(request.body.size()) > PWGRasterRenderPlugin::maxRequestBytes)
        throw PWGRasterRenderError::requestTooLarge();
    const std::string contentType = lowercased(trimmingWhitespaceAndNewlines(request.header(Header::contentType).value_or("")));
    const bool accepted = contentType.starts_with(ContentType::imageJPEG) || contentType.starts_with(ContentType::imagePNG) ||
                          contentType.starts_with(ContentType::octetStream);
    if (!accepted) throw PWGRasterRenderError::unsupportedContentType();
}

// Deletes the file it names when it goes away; a failed deletion is ignored.
class RemovedOnExit {
public:
    explicit RemovedOnExit(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemovedOnExit() { ::unlink(path_.c_str()); }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;

private:
    std::filesystem::path path_;
};

// The whole file; throws outputReadFailed with the cause when it cannot be read.
std::string readOutput(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw PWGRasterRenderError::outputReadFailed(std::generic_category().message(errno));
    std::string data;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) data.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof(chunk));
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw PWGRasterRenderError::outputReadFailed(std::generic_category().message(error));
        }
        data.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return data;
}

// Writes the page through libcups into a fresh file of the temporary folder and returns the file's
// bytes; the file is gone afterwards whatever happens. Consumes the page.
std::string writePWGRaster(RasterPage page, int dpi, const std::string& mediaType) {
    const std::filesystem::path folder = ensurePrivateDirectory(userTemporaryDirectory() / "ZephrinDodIzozud");
    // The file is made exclusively first, so the writer, which opens it again by name, never follows
    // a file or link that was there before.
    const std::filesystem::path path = createPrivateFile(folder, "render-" + UUID::random().uppercaseString() + ".pwg").path;
    const RemovedOnExit removal(path);
    char error[writerErrorBufferSize] = "";
    if (ZephrinWritePWGRaster(path.c_str(), page.pixels.get(), static_cast<std::int32_t>(page.width),
                              static_cast<std::int32_t>(page.height), dpi, mediaType.c_str(), outputType, error,
                              sizeof(error)) == 0)
        throw PWGRasterRenderError::cupsWriteFailed(error);
    // The pixels are in the file now; letting them go first keeps the page and its file bytes from
    // being held at the same time.
    page.pixels.reset();
    return readOutput(path);
}

// The nine headers that describe the written page.
std::map<std::string, std::string> responseHeaders(const RasterPageLayout& layout, const RasterRenderSettings& settings) {
    return {
        {std::string(PWGHeader::responseWidth), std::to_string(layout.width)},
        {std::string(PWGHeader::responseHeight), std::to_string(layout.height)},
        {std::string(PWGHeader::responseBytesPerLine), std::to_string(layout.width * 3)},
        {std::string(PWGHeader::responseDPI), std::to_string(settings.dpi)},
        {std::string(PWGHeader::responseColorSpace), std::string(BridgeAPIConstants::PWGValue::colorSpaceSRGB)},
        {std::string(PWGHeader::responseMediaType), settings.mediaType},
        {std::string(PWGHeader::responseOrientation), std::string(rasterOrientationRawValues.rawValue(layout.orientation))},
        {std::string(PWGHeader::responsePaperSize), std::string(rasterPaperSizeRawValues.rawValue(settings.paperSize))},
        {std::string(PWGHeader::responseScaling), std::string(rasterScalingRawValues.rawValue(settings.scaling))},
    };
}

} // namespace

PWGRasterRenderResult PWGRasterRenderPlugin::render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const {
    validateRequest(request, pairingToken);
    const RasterRenderSettings settings = RasterRenderSettings::fromHeaders(request.headers);
    // Images whose decoder would hold them whole are bounded like the page itself.
    const RasterImageSize image = inspectRasterImage(request.body, maxRasterPixels);
    const RasterPageLayout layout = rasterPageLayout(settings, image.width, image.height, maxRasterPixels);
    return {writePWGRaster(drawRasterPage(request.body, image, layout, settings.scaling), settings.dpi, settings.mediaType),
            responseHeaders(layout, settings)};
}

} // namespace zephrin

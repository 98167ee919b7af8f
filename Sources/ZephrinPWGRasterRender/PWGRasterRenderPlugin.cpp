#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {
namespace {

namespace Header = BridgeAPIConstants::Header;
namespace PWGHeader = BridgeAPIConstants::PWGHeader;
namespace ContentType = BridgeAPIConstants::ContentType;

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

// The render module's entry from the first candidate that loads and fits; none when none does. The
// module stays loaded for the life of the process (libvips cannot be started twice).
const PWGRasterRenderModuleEntry* loadedModule(const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates) {
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle == nullptr) continue;
        const auto function = reinterpret_cast<PWGRasterRenderModuleEntryFunction>(::dlsym(handle, pwgRasterRenderModuleEntrySymbol));
        const PWGRasterRenderModuleEntry* entry = function != nullptr ? function() : nullptr;
        if (entry != nullptr && entry->version == PWGRasterRenderModuleEntry::currentVersion && entry->inspectImage != nullptr &&
            entry->writePage != nullptr)
            return entry;
        ::dlclose(handle);
    }
    return nullptr;
}

// Draws the page into a fresh file of the temporary folder through the module and returns the file,
// open and without its name, so that nothing is left behind whatever happens next.
PWGRasterFile writePWGRaster(const PWGRasterRenderModuleEntry& module, std::string_view body, const RasterImageSize& image,
                             const RasterPageLayout& layout, const RasterRenderSettings& settings) {
    const std::filesystem::path folder = ensurePrivateDirectory(userTemporaryDirectory() / "ZephrinDodIzozud");
    // The file is made exclusively first, so the writer, which opens it again by name, never follows
    // a file or link that was there before; this descriptor reads what the writer wrote.
    PrivateTemporaryFile file = createPrivateFile(folder, "render-" + UUID::random().uppercaseString() + ".pwg");
    const RemovedOnExit removal(file.path);
    module.writePage(body, image, layout, settings.scaling, settings.dpi, settings.mediaType.c_str(), outputType, file.path.c_str());
    struct stat status {};
    if (::fstat(file.descriptor.get(), &status) != 0) throw PWGRasterRenderError::outputReadFailed(std::generic_category().message(errno));
    return PWGRasterFile(std::move(file.descriptor), static_cast<std::size_t>(status.st_size));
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

std::vector<std::filesystem::path> PWGRasterRenderPlugin::moduleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(program.parent_path() / moduleFileName);
    candidates.emplace_back(ZEPHRIN_PWG_RASTER_RENDER_MODULE_BUILD_PATH);
    return candidates;
}

const PWGRasterRenderModuleEntry& PWGRasterRenderPlugin::module() const {
    std::call_once(moduleLoaded_, [this] {
        module_ = loadedModule(moduleCandidates());
        // An exception leaves the flag unset, so the next render tries again.
        if (module_ == nullptr) throw PWGRasterRenderError::bitmapContextFailed();
    });
    return *module_;
}

PWGRasterRenderResult PWGRasterRenderPlugin::render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const {
    validateRequest(request, pairingToken);
    const RasterRenderSettings settings = RasterRenderSettings::fromHeaders(request.headers);
    const PWGRasterRenderModuleEntry& renderer = module();
    // Images whose decoder would hold them whole are bounded like the page itself.
    const RasterImageSize image = renderer.inspectImage(request.body, maxRasterPixels);
    const RasterPageLayout layout = rasterPageLayout(settings, image.width, image.height, maxRasterPixels);
    return {writePWGRaster(renderer, request.body, image, layout, settings), responseHeaders(layout, settings)};
}

} // namespace zephrin

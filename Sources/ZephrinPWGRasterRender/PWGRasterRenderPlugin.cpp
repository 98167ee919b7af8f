#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {
namespace {

namespace Header = BridgeAPIConstants::Header;
namespace PWGHeader = BridgeAPIConstants::PWGHeader;
namespace ContentType = BridgeAPIConstants::ContentType;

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

// A read-only descriptor of a file that holds the body from its start, for the helper: the server's
// spool file when the body lies in one, else a sealed memory file with a copy of the bytes. Throws
// bitmapContextFailed when no memory file can be made.
UniqueFileDescriptor bodyFile(const PWGRasterRenderRequest& request) {
    if (request.bodyDescriptor >= 0) {
        // Opened anew through its link, so the helper cannot write into the spool file.
        const std::string link = "/proc/self/fd/" + std::to_string(request.bodyDescriptor);
        UniqueFileDescriptor spool(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
        if (spool.isOpen()) return spool;
    }
    UniqueFileDescriptor memory(::memfd_create("zephrin-render-body", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory.isOpen()) throw PWGRasterRenderError::bitmapContextFailed();
    if (!writeAll(memory.get(), request.body)) throw PWGRasterRenderError::bitmapContextFailed();
    ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    return memory;
}

// The helper program: the first candidate that is an executable file. Throws bitmapContextFailed
// when there is none.
std::string helperProgram(const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates)
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    throw PWGRasterRenderError::bitmapContextFailed();
}

// ": " and the last line that text holds, cut to 200 bytes, for a failure's text; empty when there is none.
std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::size_t start = text.find_last_of('\n');
    const std::string_view line = text.substr(start == std::string_view::npos ? 0 : start + 1).substr(0, 200);
    return line.empty() ? std::string() : ": " + std::string(line);
}

// Has a helper draw the body's page with settings into output, and returns the image size it laid
// the page out for; throws the helper's render error, or the failure of the helper itself.
RasterImageSize renderInHelper(const std::string& program, const PWGRasterRenderRequest& request, const RasterRenderSettings& settings,
                               int output, std::chrono::milliseconds deadline) {
    const UniqueFileDescriptor body = bodyFile(request);
    const std::vector<std::string> arguments = rasterRenderHelperArguments({request.body.size(), settings});
    const double seconds = std::chrono::duration<double>(deadline).count();
    ChildProcessOutcome outcome;
    try {
        outcome = runChildProcess(program, arguments, seconds, {}, {body.get(), output});
    } catch (const std::system_error&) {
        throw PWGRasterRenderError::bitmapContextFailed();
    }
    if (outcome.timedOut)
        throw PWGRasterRenderError::cupsWriteFailed("the render took longer than " + std::to_string(deadline.count()) + " ms");
    if (outcome.exitStatus > 128)
        throw PWGRasterRenderError::cupsWriteFailed("the render ended by signal " + std::to_string(outcome.exitStatus - 128));
    if (outcome.exitStatus != 0)
        throw PWGRasterRenderError::cupsWriteFailed("the render ended with status " + std::to_string(outcome.exitStatus) +
                                                    lastLine(outcome.standardError));
    const std::optional<RasterImageSize> image = imageSizeFromRasterRenderHelperReply(outcome.standardOutput);
    if (!image) throw PWGRasterRenderError::cupsWriteFailed("the render ended without an answer");
    return *image;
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

PWGRasterRenderPlugin::PWGRasterRenderPlugin(std::chrono::milliseconds renderDeadline)
    : renderDeadline_(renderDeadline), helperCandidates_(helperCandidates()) {}

std::vector<std::filesystem::path> PWGRasterRenderPlugin::helperCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(program.parent_path() / rasterRenderHelperFileName);
    candidates.emplace_back(ZEPHRIN_PWG_RASTER_RENDER_HELPER_BUILD_PATH);
    return candidates;
}

PWGRasterRenderResult PWGRasterRenderPlugin::render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const {
    validateRequest(request, pairingToken);
    const RasterRenderSettings settings = RasterRenderSettings::fromHeaders(request.headers);
    const std::string program = helperProgram(helperCandidates_);
    const std::filesystem::path folder = ensurePrivateDirectory(userTemporaryDirectory() / "ZephrinDodIzozud");
    // Made exclusively, so no file or link that was there before is ever written, and nameless from
    // here on, so nothing is left behind whatever becomes of the render.
    PrivateTemporaryFile file = createPrivateFile(folder, "render-" + UUID::random().uppercaseString() + ".pwg");
    ::unlink(file.path.c_str());
    const RasterImageSize image = renderInHelper(program, request, settings, file.descriptor.get(), renderDeadline_);
    // The helper laid the page out from the same settings and image size.
    const RasterPageLayout layout = rasterPageLayout(settings, image.width, image.height, maxRasterPixels);
    struct stat status {};
    if (::fstat(file.descriptor.get(), &status) != 0) throw PWGRasterRenderError::outputReadFailed(std::generic_category().message(errno));
    return {PWGRasterFile(std::move(file.descriptor), static_cast<std::size_t>(status.st_size)), responseHeaders(layout, settings)};
}

} // namespace zephrin

// The render helper: renders one request of the raster route and ends, so that the service never
// maps libvips and never decodes a phone's image in its own process. The service starts it with the
// body and the empty raster file as open descriptors and the settings as arguments (see
// RasterRenderHelperProtocol), and reads its answer from standard output; the helper writes no more
// into the raster file than its page can take. Exit status 0 with an answer; 1 when it cannot map the
// body or answer; 2 for arguments it does not understand.

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinCUPSRaster/ZephrinWritePWGRaster.hpp"
#include "ZephrinPWGRasterRender/Helper/RasterImageRenderer.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"

namespace {

using namespace zephrin;

// The output type every page carries.
constexpr char outputType[] = "Photo";

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEPHRIN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEPHRIN_ADDRESS_SANITIZER 1
#endif

// CPU time for one render: its two workers at full load for the service's one-minute deadline. A
// backstop for a helper whose service went away; the service kills it at its deadline first.
constexpr rlim_t cpuSeconds = 120;
#ifndef ZEPHRIN_ADDRESS_SANITIZER
// Address space for the largest render (a page of maxRasterPixels with its canvas and RGB rows, the
// 64 MiB body mapped, the decoder, libvips's worker stacks and the C library's arenas), with room.
// AddressSanitizer reserves terabytes of shadow address space, which no such limit allows.
constexpr rlim_t addressSpaceBytes = rlim_t{1536} * 1024 * 1024;
#endif

// Bounds what a hostile image can make this process spend; a bound that cannot be set leaves the
// service's deadline. No core files: they would hold a phone's photo. A write past the file-size limit
// (limitOutputFile) fails with EFBIG, which the writer reports as the render's cause, instead of a
// signal that would end the helper without one.
void limitResources() {
    const rlimit cpu{cpuSeconds, cpuSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef ZEPHRIN_ADDRESS_SANITIZER
    const rlimit addressSpace{addressSpaceBytes, addressSpaceBytes};
    ::setrlimit(RLIMIT_AS, &addressSpace);
#endif
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Bounds the raster file to the most that layout's page can take, so that a faulty render cannot fill
// the temporary folder before the service's deadline; the file is the only one this process writes.
void limitOutputFile(const RasterPageLayout& layout) {
    const auto bytes = static_cast<rlim_t>(
        largestPWGRasterFileBytes(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height)));
    const rlimit fileSize{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
}

// libvips loads every optional format module found below VIPSHOME's "lib" folder (ImageMagick, PDF,
// HEIF and more: dozens of libraries and several MiB that a render of a JPEG or PNG never uses), and
// takes the value from its caller's environment. The program's own folder has none. Set before
// libvips starts any thread.
void keepImageLibraryModulesOut() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) ::setenv("VIPSHOME", program.parent_path().c_str(), 1);
}

// The page of job drawn from body into the output file; the answer for the service.
std::string render(std::string_view body, const RasterRenderHelperJob& job) {
    try {
        // Images whose decoder would hold them whole are bounded like the page itself.
        const RasterImageSize image = inspectRasterImage(body, PWGRasterRenderPlugin::maxRasterPixels);
        const RasterPageLayout layout = rasterPageLayout(job.settings, image.width, image.height, PWGRasterRenderPlugin::maxRasterPixels);
        limitOutputFile(layout);
        writeRasterPage(body, image, layout, job.settings.scaling, job.settings.dpi, job.settings.mediaType.c_str(), outputType,
                        rasterRenderHelperOutputDescriptor);
        return rasterRenderHelperReply(image);
    } catch (const PWGRasterRenderError& error) {
        return rasterRenderHelperReply(error);
    }
}

} // namespace

int main(int argc, char** argv) {
    limitResources();
    keepImageLibraryModulesOut();
    const auto job = rasterRenderHelperJob(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!job) {
        std::fputs("ZephrinPWGRasterRenderHelper: unexpected arguments\n", stderr);
        return 2;
    }
    struct stat status {};
    if (job->bodySize == 0 || ::fstat(rasterRenderHelperBodyDescriptor, &status) != 0 ||
        static_cast<std::size_t>(status.st_size) < job->bodySize) {
        std::fputs("ZephrinPWGRasterRenderHelper: the body's file is missing or shorter than the body\n", stderr);
        return 1;
    }
    void* body = ::mmap(nullptr, job->bodySize, PROT_READ, MAP_PRIVATE, rasterRenderHelperBodyDescriptor, 0);
    if (body == MAP_FAILED) {
        std::fprintf(stderr, "ZephrinPWGRasterRenderHelper: cannot map the body: %s\n", std::strerror(errno));
        return 1;
    }
    std::string reply;
    try {
        reply = render(std::string_view(static_cast<const char*>(body), job->bodySize), *job);
    } catch (const std::exception& error) {
        // Memory the limit refused, mostly: one failed render.
        std::fprintf(stderr, "ZephrinPWGRasterRenderHelper: %s\n", error.what());
        std::_Exit(1);
    }
    // Ended at once: libvips's threads and caches have nothing left to do, and nothing is freed for
    // a process that is gone.
    std::_Exit(writeAll(STDOUT_FILENO, reply) ? EXIT_SUCCESS : 1);
}

// Renders one generated 12-megapixel phone photo (a test pattern with noise, JPEG quality 90) onto a
// 4 x 6 inch page at 300 and 600 dpi, once with the raster render plug-in and once with cups-filters
// (imagetoraster piped into rastertopwg, the pwgrast driver's chain, run directly without a scheduler),
// each in a process of its own, and prints times, peak resident memory and the ratios.
// The plug-in runs as it does in the service: in a process that has already rendered once, so its
// time is the render alone; its process (libraries included) gives the peak memory. The cups-filters
// chain is measured whole, as a print job would start it.
// Usage: raster-benchmark [runs]   (the median time and the largest peak of the runs are shown)

#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char imagetoraster[] = "/usr/lib/cups/filter/imagetoraster";
constexpr char rastertopwg[] = "/usr/lib/cups/filter/rastertopwg";
constexpr char driverd[] = "/usr/lib/cups/daemon/cups-driverd";

struct Measurement {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    // The plug-in's render alone, and its process's memory before it.
    double renderSeconds = 0;
    long idleKiB = 0;
};

// The file's bytes in a read-only private mapping, as the service holds a request body too large to
// keep in memory (a photo's) in its spool file; the mapping goes with the last holder. Throws
// std::runtime_error when the file cannot be mapped.
std::shared_ptr<const std::string_view> mappedFile(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot read " + path.string());
    const std::size_t size = fs::file_size(path);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED) throw std::runtime_error("cannot map " + path.string());
    return {new std::string_view(static_cast<const char*>(address), size), [](const std::string_view* bytes) {
                ::munmap(const_cast<char*>(bytes->data()), bytes->size());
                delete bytes;
            }};
}

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:") in KiB; 0 when missing.
long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// One render of a JPEG body (kept alive by owner) onto a 4 x 6 inch page at dpi; throws what the
// plug-in throws.
zephrin::PWGRasterRenderResult render(std::string_view body, std::shared_ptr<const void> owner, const char* dpi) {
    const zephrin::PWGRasterRenderRequest request(
        {{"x-zephrin-bridge-token", "bench"}, {"content-type", "image/jpeg"}, {"x-zephrin-dpi", dpi}, {"x-zephrin-paper-size", "fourBySix"}},
        body, std::move(owner));
    return zephrin::PWGRasterRenderPlugin().render(request, "bench");
}

// The child mode: one warm-up render of a small image, then the photo, written to out; prints the
// photo's render time in seconds and the resident memory before it in KiB. The photo is read from a
// mapping of its file, as the route reads it from the server's spool file, so its pages count into
// the peak as the decoder reads them.
int renderOnce(const char* jpegPath, const char* dpi, const char* outPath) {
    if (VIPS_INIT("raster-benchmark") != 0) return 1;
    void* small = nullptr;
    std::size_t smallLength = 0;
    vips::VImage::black(64, 64, vips::VImage::option()->set("bands", 3)).write_to_buffer(".jpg", &small, &smallLength);
    render(std::string_view(static_cast<const char*>(small), smallLength), nullptr, dpi);
    g_free(small);
    std::shared_ptr<const std::string_view> body = mappedFile(jpegPath);
    const long idleKiB = residentKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::string_view bytes = *body;
    const auto result = render(bytes, std::move(body), dpi);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The file goes out as the route sends it, without a copy in memory.
    const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return 1;
    off_t offset = 0;
    while (static_cast<std::size_t>(offset) < result.data.size())
        if (::sendfile(out, result.data.descriptor(), &offset, result.data.size() - static_cast<std::size_t>(offset)) <= 0) return 1;
    ::close(out);
    // The service keeps libvips's optional format modules out (VIPSHOME); a figure with them in would
    // count libraries the service never maps.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/vips-modules-") != std::string::npos) {
            std::fprintf(stderr, "libvips loaded an optional module: %s\n", line.c_str());
            return 1;
        }
    std::printf("%f %ld\n", seconds, idleKiB);
    return 0;
}

// Runs argv through the probe beside this program, with env (and stdout sent to outPath when given),
// and returns what the probe measured of it and its waited-for children.
Measurement measure(const fs::path& probe, const fs::path& report, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, const std::string& outPath = "-") {
    std::vector<std::string> probeArgv{probe.string(), report.string(), outPath};
    probeArgv.insert(probeArgv.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& arg : probeArgv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) throw std::runtime_error("cannot start the probe");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the probe failed");
    Measurement measurement;
    int exitStatus = -1;
    std::ifstream(report) >> measurement.seconds >> measurement.cpuSeconds >> measurement.peakKiB >> exitStatus;
    if (exitStatus != 0) throw std::runtime_error(argv[0] + " failed");
    return measurement;
}

// The run of median time, with the largest peak of all runs.
Measurement summary(std::vector<Measurement> runs) {
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds + a.renderSeconds < b.seconds + b.renderSeconds; });
    Measurement result = runs[runs.size() / 2];
    for (const auto& run : runs) result.peakKiB = std::max(result.peakKiB, run.peakKiB);
    return result;
}

// A 3024 x 4032 portrait photo stand-in: colour gradients, a grid and sensor-like noise.
void writePhoto(const fs::path& path) {
    using vips::VImage;
    const int width = 3024, height = 4032;
    const VImage xy = VImage::xyz(width, height);
    const VImage red = xy[0] * (255.0 / width);
    const VImage green = xy[1] * (255.0 / height);
    const VImage blue = ((xy[0] + xy[1]) % 512 - 256).abs();
    VImage pattern = red.bandjoin(green).bandjoin(blue);
    const VImage grid = ((xy[0] % 200) < 4) | ((xy[1] % 200) < 4);
    pattern = grid.ifthenelse(std::vector<double>{255, 255, 255}, pattern);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 6.0)->set("mean", 0.0));
    const VImage photo = (pattern + noise).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    photo.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

// The job options of the cups-filters chain: the same page, resolution and scaling as the plug-in's.
std::string filterOptions(int dpi) { return "PageSize=4x6 Resolution=" + std::to_string(dpi) + "dpi print-scaling=fill"; }

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "render") return renderOnce(argv[2], argv[3], argv[4]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        if (VIPS_INIT(argv[0]) != 0) throw std::runtime_error("libvips did not start");
        std::string folderTemplate = (fs::temp_directory_path() / "zephrin-raster-bench-XXXXXX").string();
        if (mkdtemp(folderTemplate.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        const fs::path folder = folderTemplate;
        const fs::path photo = folder / "photo.jpg";
        const fs::path ppd = folder / "pwgrast.ppd";
        writePhoto(photo);
        const fs::path self = fs::read_symlink("/proc/self/exe");
        const fs::path probe = self.parent_path() / "raster-benchmark-probe";
        const fs::path report = folder / "probe-report.txt";
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
        measure(probe, report, {driverd, "cat", "drv:///cupsfilters.drv/pwgrast.ppd"}, environment, ppd.string());
        const std::vector<std::string> filterEnv{"PATH=/usr/bin:/bin", "PPD=" + ppd.string(), "CONTENT_TYPE=image/jpeg",
                                                 "FINAL_CONTENT_TYPE=image/pwg-raster"};
        std::vector<std::string> renderEnv = environment;
        // Starting libvips above set VIPSHOME to its own prefix in this process's environment, and the
        // first of two entries wins: left in, it would have the child load every optional format
        // module, which the service never does.
        std::erase_if(renderEnv, [](const std::string& entry) { return entry.starts_with("VIPSHOME="); });
        renderEnv.push_back("TMPDIR=" + folder.string());
        // As the service sets it, so libvips leaves its optional format modules out.
        renderEnv.push_back("VIPSHOME=" + self.parent_path().string());

        std::printf("photo: 3024 x 4032 JPEG, %.1f MB; page 4 x 6 in, fill; %d runs each (median time, largest peak)\n",
                    static_cast<double>(fs::file_size(photo)) / 1e6, runs);
        for (const int dpi : {300, 600}) {
            const fs::path ours = folder / ("plugin-" + std::to_string(dpi) + ".pwg");
            const fs::path theirs = folder / ("cups-filters-" + std::to_string(dpi) + ".pwg");
            const fs::path renderReport = folder / "render-report.txt";
            std::vector<Measurement> pluginRuns, filterRuns;
            for (int run = 0; run < runs; ++run) {
                Measurement plugin = measure(probe, report, {self.string(), "render", photo.string(), std::to_string(dpi), ours.string()},
                                             renderEnv, renderReport.string());
                std::ifstream(renderReport) >> plugin.renderSeconds >> plugin.idleKiB;
                pluginRuns.push_back(plugin);
                const std::string pipeline = std::string(imagetoraster) + " 1 bench photo 1 '" + filterOptions(dpi) + "' '" +
                                             photo.string() + "' | " + rastertopwg + " 1 bench photo 1 '" + filterOptions(dpi) + "'";
                filterRuns.push_back(measure(probe, report, {"/bin/sh", "-c", pipeline}, filterEnv, theirs.string()));
            }
            const Measurement plugin = summary(pluginRuns);
            const Measurement filters = summary(filterRuns);
            const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
            std::printf("\n%d dpi (%s page)\n", dpi, dpi == 300 ? "1200 x 1800" : "2400 x 3600");
            std::printf("  plugin        render %6.3f s (whole process %6.3f s, cpu %6.3f s)  peak %6.1f MiB (%6.1f MiB before the render)  output %5.1f MB\n",
                        plugin.renderSeconds, plugin.seconds, plugin.cpuSeconds, mib(plugin.peakKiB), mib(plugin.idleKiB),
                        static_cast<double>(fs::file_size(ours)) / 1e6);
            std::printf("  cups-filters  chain  %6.3f s (cpu %6.3f s)                          peak %6.1f MiB                              output %5.1f MB\n",
                        filters.seconds, filters.cpuSeconds, mib(filters.peakKiB), static_cast<double>(fs::file_size(theirs)) / 1e6);
            std::printf("  plugin / cups-filters: time %.2f (whole process %.2f), peak memory %.2f (render's own growth %.2f)\n",
                        plugin.renderSeconds / filters.seconds, plugin.seconds / filters.seconds,
                        static_cast<double>(plugin.peakKiB) / static_cast<double>(filters.peakKiB),
                        static_cast<double>(plugin.peakKiB - plugin.idleKiB) / static_cast<double>(filters.peakKiB));
        }
        fs::remove_all(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "raster-benchmark failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Renders one generated 12-megapixel phone photo (a test pattern with noise, JPEG quality 90) onto a
// 4 x 6 inch page at 300 and 600 dpi with the raster render plug-in, which draws in a helper process
// of its own, and with cups-filters (imagetoraster piped into rastertopwg, the pwgrast driver's
// chain, run directly without a scheduler), each in a process of its own, and prints times, peak
// resident memory and the ratios. Given another build's raster-benchmark (--before), it measures
// that build's plug-in in the same run, side by side.
// The plug-in runs as it does in the service: in a process that has already rendered once, so its
// time is the render alone, helper start included; the peak is that of the process or of its helper,
// whichever is larger, and the process's resident memory is shown before and after the render. The
// cups-filters chain is measured whole, as a print job would start it.
// Usage: raster-benchmark [runs] [--before <other build's raster-benchmark>]
//   (the median time and the largest peak of the runs are shown)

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
#include <iterator>
#include <memory>
#include <optional>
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
    // The plug-in's render alone, and its process's memory before and after it (0 when not told).
    double renderSeconds = 0;
    long idleKiB = 0;
    long afterKiB = 0;
};

// The file's bytes in a read-only private mapping, as the service holds a request body too large to
// keep in memory (a photo's) in its spool file, with the open file as the helper is handed it; both
// go with the last holder. Throws std::runtime_error when the file cannot be mapped.
struct MappedFile {
    std::shared_ptr<const std::string_view> bytes;
    int descriptor = -1;
};
MappedFile mappedFile(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot read " + path.string());
    const std::size_t size = fs::file_size(path);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (address == MAP_FAILED) throw std::runtime_error("cannot map " + path.string());
    return {{new std::string_view(static_cast<const char*>(address), size),
             [descriptor](const std::string_view* bytes) {
                 ::munmap(const_cast<char*>(bytes->data()), bytes->size());
                 ::close(descriptor);
                 delete bytes;
             }},
            descriptor};
}

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:") in KiB; 0 when missing.
long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// One render of the JPEG file onto a 4 x 6 inch page at dpi; throws what the plug-in throws.
zephrin::PWGRasterRenderResult render(const MappedFile& file, const char* dpi) {
    const std::string_view body = *file.bytes;
    const zephrin::PWGRasterRenderRequest request(
        {{"x-zephrin-bridge-token", "bench"}, {"content-type", "image/jpeg"}, {"x-zephrin-dpi", dpi}, {"x-zephrin-paper-size", "fourBySix"}},
        body, file.bytes, file.descriptor);
    return zephrin::PWGRasterRenderPlugin().render(request, "bench");
}

// The child mode: one warm-up render of the photo at 72 dpi, then the photo at dpi, written to out;
// prints the render's time in seconds and the resident memory before and after it in KiB. The photo
// is read from its file, as the route hands the helper the server's spool file. The process stands
// for the service: it never starts libvips (this program links it only to make the photo).
int renderOnce(const char* jpegPath, const char* dpi, const char* outPath) {
    const MappedFile body = mappedFile(jpegPath);
    render(body, "72");
    const long idleKiB = residentKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    {
        const auto result = render(body, dpi);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The file goes out as the route sends it, without a copy in memory.
        const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) return 1;
        off_t offset = 0;
        while (static_cast<std::size_t>(offset) < result.data.size())
            if (::sendfile(out, result.data.descriptor(), &offset, result.data.size() - static_cast<std::size_t>(offset)) <= 0) return 1;
        ::close(out);
        std::printf("%f %ld ", seconds, idleKiB);
    }
    std::printf("%ld\n", residentKiB("VmRSS:"));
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

// True when both files hold the same bytes.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(first), {}) == std::string(std::istreambuf_iterator<char>(second), {});
}

// The job options of the cups-filters chain: the same page, resolution and scaling as the plug-in's.
std::string filterOptions(int dpi) { return "PageSize=4x6 Resolution=" + std::to_string(dpi) + "dpi print-scaling=fill"; }

// The plug-in of the build whose raster-benchmark is program, measured through the probe; reads the
// render's own figures from its report.
Measurement measurePlugin(const fs::path& probe, const fs::path& report, const fs::path& program, const fs::path& photo, int dpi,
                          const fs::path& output, const std::vector<std::string>& env, const fs::path& renderReport) {
    const std::vector<std::string> command{program.string(), "render", photo.string(), std::to_string(dpi), output.string()};
    Measurement plugin = measure(probe, report, command, env, renderReport.string());
    std::ifstream(renderReport) >> plugin.renderSeconds >> plugin.idleKiB >> plugin.afterKiB;
    return plugin;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "render") return renderOnce(argv[2], argv[3], argv[4]);
    int runs = 3;
    std::optional<fs::path> before;
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "--before" && index + 1 < argc) before = fs::absolute(argv[++index]);
        else runs = std::max(1, std::atoi(argv[index]));
    }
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
        // first of two entries wins: left in, it would have a build that renders in process load every
        // optional format module, which its service never did.
        std::erase_if(renderEnv, [](const std::string& entry) { return entry.starts_with("VIPSHOME="); });
        renderEnv.push_back("TMPDIR=" + folder.string());
        // As such a service set it, so libvips leaves its optional format modules out.
        renderEnv.push_back("VIPSHOME=" + self.parent_path().string());

        std::printf("photo: 3024 x 4032 JPEG, %.1f MB; page 4 x 6 in, fill; %d runs each (median time, largest peak)\n",
                    static_cast<double>(fs::file_size(photo)) / 1e6, runs);
        const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
        for (const int dpi : {300, 600}) {
            const fs::path ours = folder / ("plugin-" + std::to_string(dpi) + ".pwg");
            const fs::path previous = folder / ("before-" + std::to_string(dpi) + ".pwg");
            const fs::path theirs = folder / ("cups-filters-" + std::to_string(dpi) + ".pwg");
            const fs::path renderReport = folder / "render-report.txt";
            std::vector<Measurement> pluginRuns, beforeRuns, filterRuns;
            for (int run = 0; run < runs; ++run) {
                pluginRuns.push_back(measurePlugin(probe, report, self, photo, dpi, ours, renderEnv, renderReport));
                if (before) beforeRuns.push_back(measurePlugin(probe, report, *before, photo, dpi, previous, renderEnv, renderReport));
                const std::string pipeline = std::string(imagetoraster) + " 1 bench photo 1 '" + filterOptions(dpi) + "' '" +
                                             photo.string() + "' | " + rastertopwg + " 1 bench photo 1 '" + filterOptions(dpi) + "'";
                filterRuns.push_back(measure(probe, report, {"/bin/sh", "-c", pipeline}, filterEnv, theirs.string()));
            }
            const Measurement filters = summary(filterRuns);
            std::printf("\n%d dpi (%s page)\n", dpi, dpi == 300 ? "1200 x 1800" : "2400 x 3600");
            const auto show = [&](const char* name, const Measurement& plugin, const fs::path& output) {
                char after[32] = "-";
                if (plugin.afterKiB > 0) std::snprintf(after, sizeof after, "%.1f MiB", mib(plugin.afterKiB));
                std::printf("  %-13s render %6.3f s (whole process %6.3f s, cpu %6.3f s)  peak %6.1f MiB  resident %.1f MiB before the "
                            "render, %s after  output %5.1f MB\n",
                            name, plugin.renderSeconds, plugin.seconds, plugin.cpuSeconds, mib(plugin.peakKiB), mib(plugin.idleKiB), after,
                            static_cast<double>(fs::file_size(output)) / 1e6);
                std::printf("  %-13s / cups-filters: time %.3f (%.1fx faster), peak memory %.2f\n", name,
                            plugin.renderSeconds / filters.seconds, filters.seconds / plugin.renderSeconds,
                            static_cast<double>(plugin.peakKiB) / static_cast<double>(filters.peakKiB));
            };
            if (before) show("before", summary(beforeRuns), previous);
            show("plugin", summary(pluginRuns), ours);
            std::printf("  cups-filters  chain  %6.3f s (cpu %6.3f s)                          peak %6.1f MiB  output %5.1f MB\n",
                        filters.seconds, filters.cpuSeconds, mib(filters.peakKiB), static_cast<double>(fs::file_size(theirs)) / 1e6);
            if (before) {
                const Measurement previousRun = summary(beforeRuns), pluginRun = summary(pluginRuns);
                std::printf("  plugin - before: render %+.3f s; the output is %s\n", pluginRun.renderSeconds - previousRun.renderSeconds,
                            sameBytes(ours, previous) ? "the same bytes" : "DIFFERENT");
            }
        }
        fs::remove_all(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "raster-benchmark failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

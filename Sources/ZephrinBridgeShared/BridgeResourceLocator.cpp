/*
 * Builds the ordered list of directories where a program looks for resources, and searches it.
 * ResourceSearchContext::current gathers the inputs from /proc and the working directory;
 * candidateDirectories turns them into bundle folders in a fixed order and drops repeats; url,
 * bundleDirectory and firstExisting walk such a list and return the first hit. guideFile uses its
 * own shorter folder list without the bundle name. Nothing is kept between calls, so every call
 * that takes the default context reads /proc again.
 */
#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"

#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// Reads argument 0 of this process; none when /proc cannot tell.
std::optional<fs::path> readArgumentZero() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string first;
    // Arguments in /proc/self/cmdline end with NUL bytes, so reading up to the first NUL gives
    // argument 0; an unreadable file or an empty first argument yields none.
    if (!cmdline || !std::getline(cmdline, first, '\0') || first.empty()) return std::nullopt;
    return fs::path(first);
}

bool existsAt(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing; any
    // error reads as absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

fs::path absoluteAgainst(const fs::path& path, const fs::path& base) {
    return path.is_absolute() ? path : base / path;
}

// Standardizes a path: "." and ".." resolved lexically, symbolic links left alone.
fs::path standardized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    const std::string text = normal.string();
    // lexically_normal keeps a trailing slash ("a/b/." becomes "a/b/"), which would make "a/b/"
    // and "a/b" separate entries in uniqueDirectories; the size check leaves the root "/" intact.
    if (text.size() > 1 && text.back() == '/') normal = fs::path(text.substr(0, text.size() - 1));
    return normal;
}

// Beside the executable, then beside argument 0 (a relative argument is taken against the working directory).
void appendExecutableAdjacentBundle(std::vector<fs::path>& out, std::string_view bundle, const ResourceSearchContext& context) {
    if (context.executablePath) out.push_back(context.executablePath->parent_path() / bundle);
    // Example: argument 0 "bin/tool" with working directory "/home/u" gives "/home/u/bin" joined
    // with the bundle name.
    if (context.argumentZero)
        out.push_back(absoluteAgainst(*context.argumentZero, context.currentDirectory).parent_path() / bundle);
}

void appendMainResourceBundle(std::vector<fs::path>& out, std::string_view bundle, const ResourceSearchContext& context) {
    if (context.resourceDirectory) out.push_back(*context.resourceDirectory / bundle);
}

void appendCurrentDirectoryBundle(std::vector<fs::path>& out, std::string_view bundle, const ResourceSearchContext& context) {
    out.push_back(context.currentDirectory / bundle);
}

void appendSourceResourceDirectory(std::vector<fs::path>& out, const fs::path& sourceFilePath) {
    out.push_back(sourceFilePath.parent_path() / "Resources");
}

std::vector<fs::path> uniqueDirectories(const std::vector<fs::path>& candidates) {
    std::vector<fs::path> unique;
    for (const fs::path& candidate : candidates) {
        const fs::path path = standardized(candidate);
        // Keeps the first occurrence, so the search order survives; a linear scan is enough for
        // the at most five candidates built above.
        if (std::find(unique.begin(), unique.end(), path) == unique.end()) unique.push_back(path);
    }
    return unique;
}

} // namespace

ResourceSearchContext ResourceSearchContext::current() {
    ResourceSearchContext context;
    std::error_code error;
    // On failure executablePath stays empty; the same error_code is cleared again by current_path
    // below when that call succeeds.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) context.executablePath = executable;
    context.argumentZero = readArgumentZero();
    // installedResourceDirectory always returns a path, so resourceDirectory is always set here.
    context.resourceDirectory = installedResourceDirectory(context.executablePath, ZEPHRIN_INSTALL_RESOURCE_DIR);
    context.currentDirectory = fs::current_path(error);
    // Falls back to the root so currentDirectory is never empty.
    if (error) context.currentDirectory = "/";
    return context;
}

fs::path ResourceSearchContext::installedResourceDirectory(const std::optional<fs::path>& executablePath, const fs::path& buildTimeDirectory) {
    if (!executablePath) return buildTimeDirectory;
    const fs::path programFolder = executablePath->parent_path();
    const fs::path folderName(ServiceDirectories::serviceFolderName);
    // Example: an executable at "/opt/p/lib/<service folder>/bridge" gives "/opt/p/share/<service
    // folder>"; a program in a build folder fails one of the name checks and gets
    // buildTimeDirectory.
    if (programFolder.filename() != folderName || programFolder.parent_path().filename() != "lib") return buildTimeDirectory;
    return programFolder.parent_path().parent_path() / "share" / folderName;
}

namespace BridgeResourceLocator {

std::vector<fs::path> candidateDirectories(std::string_view bundleName, const fs::path& sourceFilePath,
                                           const ResourceSearchContext& context) {
    std::vector<fs::path> candidates;
    appendExecutableAdjacentBundle(candidates, bundleName, context);
    appendMainResourceBundle(candidates, bundleName, context);
    appendCurrentDirectoryBundle(candidates, bundleName, context);
    appendSourceResourceDirectory(candidates, sourceFilePath);
    return uniqueDirectories(candidates);
}

std::optional<fs::path> url(std::string_view resource, std::string_view extension, std::string_view bundleName,
                            const std::optional<std::string>& subdirectory, const fs::path& sourceFilePath,
                            const ResourceSearchContext& context) {
    const std::string fileName = std::string(resource) + "." + std::string(extension);
    // The candidate list is rebuilt on each call; a later candidate is tried only when neither
    // form of the file exists in an earlier one.
    for (const fs::path& candidate : candidateDirectories(bundleName, sourceFilePath, context)) {
        if (subdirectory && existsAt(candidate / *subdirectory / fileName)) return candidate / *subdirectory / fileName;
        if (existsAt(candidate / fileName)) return candidate / fileName;
    }
    return std::nullopt;
}

std::optional<fs::path> bundleDirectory(std::string_view bundleName, const fs::path& sourceFilePath, const ResourceSearchContext& context) {
    std::error_code error;
    for (const fs::path& candidate : candidateDirectories(bundleName, sourceFilePath, context))
        if (fs::is_directory(candidate, error)) return candidate;
    return std::nullopt;
}

std::optional<fs::path> guideFile(const ResourceSearchContext& context) {
    // Unlike candidateDirectories, these folders are not joined with a bundle name, and neither
    // the working directory nor the source folder is tried.
    std::vector<fs::path> folders;
    if (context.executablePath) folders.push_back(context.executablePath->parent_path());
    if (context.argumentZero) folders.push_back(absoluteAgainst(*context.argumentZero, context.currentDirectory).parent_path());
    if (context.resourceDirectory) folders.push_back(*context.resourceDirectory);
    std::error_code error;
    for (const fs::path& folder : folders)
        if (fs::is_regular_file(folder / "guide.html", error)) return folder / "guide.html";
    return std::nullopt;
}

std::optional<fs::path> firstExisting(const std::vector<fs::path>& candidates, std::string_view fileName) {
    for (const fs::path& candidate : candidates)
        if (existsAt(candidate / fileName)) return candidate / fileName;
    return std::nullopt;
}

} // namespace BridgeResourceLocator
} // namespace zephrin

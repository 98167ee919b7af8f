// Finds a program's resource files: a list of candidate directories, searched in a fixed order, where
// the first file that exists wins. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// Where the running program stands: the inputs of the candidate search.
struct ResourceSearchContext {
    std::optional<std::filesystem::path> executablePath;     // the running executable
    std::optional<std::filesystem::path> argumentZero;        // the first command-line argument
    std::optional<std::filesystem::path> resourceDirectory;   // the installed resource folder
    std::filesystem::path currentDirectory;

    // The context of this process: /proc/self/exe, argument 0 from /proc/self/cmdline, the installed
    // resource folder (installedResourceDirectory) and the working directory.
    static ResourceSearchContext current();

    // Where an installed program's resources are: <prefix>/share/ZephrinDodIzozud for a program
    // installed as <prefix>/lib/ZephrinDodIzozud/<program> (a user's ~/.local among others), else
    // buildTimeDirectory, the install prefix's resource folder fixed at build time.
    static std::filesystem::path installedResourceDirectory(const std::optional<std::filesystem::path>& executablePath,
                                                            const std::filesystem::path& buildTimeDirectory);
};

namespace BridgeResourceLocator {

// The candidate directories for a bundle, in search order without repeats: beside the executable,
// beside argument 0, in the installed resource folder and in the working directory (each joined with
// bundleName), then the "Resources" folder beside sourceFilePath.
std::vector<std::filesystem::path> candidateDirectories(std::string_view bundleName,
                                                        const std::filesystem::path& sourceFilePath,
                                                        const ResourceSearchContext& context);

// The first existing file "<resource>.<extension>" over the candidates, preferring
// candidate/subdirectory/file over candidate/file within one candidate; none when found nowhere.
std::optional<std::filesystem::path> url(std::string_view resource, std::string_view extension,
                                         std::string_view bundleName,
                                         const std::optional<std::string>& subdirectory,
                                         const std::filesystem::path& sourceFilePath,
                                         const ResourceSearchContext& context = ResourceSearchContext::current());

// The first candidate directory of bundleName that exists: a program's own resource folder. None
// when no candidate exists.
std::optional<std::filesystem::path> bundleDirectory(std::string_view bundleName, const std::filesystem::path& sourceFilePath,
                                                     const ResourceSearchContext& context = ResourceSearchContext::current());

// The user guide "guide.html" where the programs' resources are: beside the executable (a build
// folder), beside argument 0, then in the installed resource folder; none when no candidate has it.
std::optional<std::filesystem::path> guideFile(const ResourceSearchContext& context = ResourceSearchContext::current());

// The first candidate path at which anything exists for fileName, directly in each candidate.
std::optional<std::filesystem::path> firstExisting(const std::vector<std::filesystem::path>& candidates,
                                                   std::string_view fileName);

} // namespace BridgeResourceLocator
} // namespace zephrin

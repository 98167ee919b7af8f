// The one file that uses the PPD API of libcups (deprecated in 2.4); it is compiled with deprecation
// warnings off and keeps every PPD call behind the functions of ZRPPDFile.hpp.
#include "ZephrinCUPSKit/ZRPPDFile.hpp"

#include "ZephrinCUPSKit/ZRCUPSText.hpp"

#include <cups/ppd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace zephrin {

// cupsGetPPD2 gives the name of a file it wrote, or null or empty when there is none; ownership of
// that file passes to the returned object.
std::optional<ZRTemporaryPPDFile> ZRTemporaryPPDFile::fetch(http_t* http, const std::string& queueName) {
    const char* path = cupsGetPPD2(http, queueName.c_str());
    if (path == nullptr || *path == '\0') return std::nullopt;
    return ZRTemporaryPPDFile(path);
}

ZRTemporaryPPDFile::ZRTemporaryPPDFile(std::filesystem::path path) : path_(std::move(path)) {}

ZRTemporaryPPDFile::ZRTemporaryPPDFile(ZRTemporaryPPDFile&& other) noexcept : path_(std::move(other.path_)) {
    // Cleared so the moved-from object's destructor does not unlink the file this one now owns.
    other.path_.clear();
}

ZRTemporaryPPDFile& ZRTemporaryPPDFile::operator=(ZRTemporaryPPDFile&& other) noexcept {
    if (this != &other) {
        // The file held before the move is deleted first so it is not left behind.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

ZRTemporaryPPDFile::~ZRTemporaryPPDFile() { remove(); }

void ZRTemporaryPPDFile::remove() noexcept {
    // A failed unlink is ignored; clearing the path makes a second call do nothing.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

std::optional<std::string> ZRTemporaryPPDFile::text() const {
    std::ifstream file(path_, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    // bad() catches a read failure midway, which the opening check cannot see.
    if (file.bad()) return std::nullopt;
    return contents.str();
}

std::optional<std::vector<ZRPPDOption>> ZRReadLocalizedPPDOptions(const std::filesystem::path& ppdPath) {
    // ppdClose is the deleter, so the parsed file is freed on every return.
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(ppdPath.c_str()), &ppdClose);
    if (!ppd) return std::nullopt;
    // Rewrites the option and choice texts in place, so it must come before they are read.
    ppdLocalize(ppd.get());
    std::vector<ZRPPDOption> options;
    for (ppd_option_t* option = ppdFirstOption(ppd.get()); option != nullptr; option = ppdNextOption(ppd.get())) {
        // Every text passes through ZRUTF8Text, turning a null pointer into empty text.
        ZRPPDOption record{ZRUTF8Text(option->keyword), ZRUTF8Text(option->defchoice), ZRUTF8Text(option->text), {}};
        for (int index = 0; index < option->num_choices; ++index) {
            const ppd_choice_t& choice = option->choices[index];
            record.choices.push_back({ZRUTF8Text(choice.choice), ZRUTF8Text(choice.text), choice.marked != 0});
        }
        options.push_back(std::move(record));
    }
    return options;
}

} // namespace zephrin

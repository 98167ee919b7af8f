#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/JSONStateFile.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/UnreadableFile.hpp"

namespace zephrin {
namespace fs = std::filesystem;

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

} // namespace

JSONStateFile::JSONStateFile(fs::path path, InfrastructureSupport support) : path_(std::move(path)), support_(std::move(support)) {}

nlohmann::json JSONStateFile::readObject() const {
    std::optional<std::string> text;
    try {
        text = readFileIfPresent(path_);
    } catch (const AtomicFileError& error) {
        reportUnreadable(LogLineText::namingFile(error.what(), error.path()));
        setAside();
        return nlohmann::json::object();
    }
    if (!text) return nlohmann::json::object();
    nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
    if (object.is_object()) return object;
    reportUnreadable(object.is_discarded() ? "not JSON" : "not a JSON object");
    setAside();
    return nlohmann::json::object();
}

void JSONStateFile::write(const nlohmann::ordered_json& object) const {
    createDirectoryWithMode(path_.parent_path(), folderMode);
    // The state files keep what the service remembers between runs, never the authority on a job (the
    // durable records are): after a power loss the previous whole file does as well, so the folder is
    // not synced, which would add a wait to every accepted job.
    writeFileAtomically(path_, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), fileMode,
                        FolderSync::leftToCaller);
}

void JSONStateFile::setAside() const {
    if (const int failure = UnreadableFile::setAside(path_)) throw AtomicFileError(AtomicFileError::Code::rename, path_, failure);
}

void JSONStateFile::reportUnreadable(const std::string& reason) const {
    support_.record(InfrastructureEventName::fileReadFailed, InfrastructureEventCategory::file, InfrastructureEventSeverity::warning,
                    {{"path", LogLineText::fileName(path_)}, {"reason", reason}});
}

} // namespace zephrin

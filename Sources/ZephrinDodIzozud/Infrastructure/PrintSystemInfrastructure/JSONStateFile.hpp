// One of the service's small state files ("recent-jobs.json", "printer-usage.json"): a JSON object
// whose members are records under their keys, read whole and written whole and atomically. Reading
// is forgiving and never destroys anything: a record that does not decode is skipped with a
// fileReadFailed event naming it, and a file that cannot be read at all, or holds no JSON object, is
// moved aside as "<name>.unreadable" (with the same event) before the service writes a new one.
//
// A value over the file's path and the event recorder; it keeps no state, so callers serialise the
// read-modify-write of one file themselves. Failures are thrown as stated.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zephrin {

class JSONStateFile {
public:
    JSONStateFile(std::filesystem::path path, InfrastructureSupport support);

    const std::filesystem::path& path() const { return path_; }

    // The file's members as records, each through decode (which throws to refuse one); empty when the
    // file does not exist. An unreadable file or one without a JSON object is set aside and reads as
    // empty. Throws AtomicFileError only when such a file cannot be set aside, so nothing replaces it.
    template <class Record>
    std::map<std::string, Record> readRecords(const std::function<Record(const nlohmann::json&)>& decode) const;

    // Replaces the file with the object as compact JSON (invalid UTF-8 replaced), creating its folder
    // private to the user. The contents are synced, the folder is not: after a power loss the file
    // holds the new or the previous whole object. Throws AtomicFileError.
    void write(const nlohmann::ordered_json& object) const;

    // Moves the file to "<name>.unreadable", replacing an earlier one; nothing when it does not exist.
    // Throws AtomicFileError(rename).
    void setAside() const;

private:
    // The file's object; an empty object when the file does not exist; the file set aside first when
    // it holds no object. Throws AtomicFileError when it cannot be read nor set aside.
    nlohmann::json readObject() const;
    // Records fileReadFailed for the file, with what was wrong.
    void reportUnreadable(const std::string& reason) const;

    std::filesystem::path path_;
    InfrastructureSupport support_;
};

template <class Record>
std::map<std::string, Record> JSONStateFile::readRecords(const std::function<Record(const nlohmann::json&)>& decode) const {
    std::map<std::string, Record> records;
    const nlohmann::json object = readObject();
    for (const auto& [key, value] : object.items()) {
        try {
            records.emplace(key, decode(value));
        } catch (const std::exception& error) {
            reportUnreadable("record \"" + key + "\": " + error.what());
        }
    }
    return records;
}

} // namespace zephrin

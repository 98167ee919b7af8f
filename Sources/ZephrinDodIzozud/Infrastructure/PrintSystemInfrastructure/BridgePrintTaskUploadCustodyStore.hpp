// The upload custody store of the print-task protocol: takes custody of an uploaded print unit (a PDF
// checked against the phone's metadata), keeps it as "unit.pdf" with its record "upload-record.json"
// in a folder of its own, hands out the unit's two references and answers the later submit, status
// and cancel requests by reference and unit identity. A published unit not submitted within its time
// to live is removed with its folder, unless a durable job lies beside it. A unit with a job never
// expires; once its time to live has passed, its PDF goes when CUPS holds its job (and its own copy of
// the document), and its folder, the records included, only once its durable job is over (completed,
// failed or canceled, as status, cancel or the periodic scan find it), so a job CUPS still holds stays
// known across restarts. Expiry is checked at publish and at the lookup by upload reference; there is
// no timer.
//
// The uploads folder is read once, on the first operation; a record file that cannot be read is
// skipped and left on disk, with a fileReadFailed event.
//
// Safe to call from any thread: the checks of publish (the SHA-256 digest among them) run on the
// caller's thread; everything after them, and each other operation as a whole, runs under one mutex,
// file creation and deletion included, so two uploads of one identity cannot both make a unit.
// Failures throw StoreError, the metadata's ContractError, or the file system's error (AtomicFileError).
#pragma once

#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadRecord.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zephrin {

class BridgePrintTaskUploadCustodyStore {
public:
    using Record = BridgePrintTaskUploadRecord;
    using UploadUnitMetadata = AppHelperPrintSubmissionContract::UploadUnitMetadata;
    using UnitIdentity = AppHelperPrintSubmissionContract::UnitIdentity;
    // Gives the uploads folder; asked at loading and at each publish.
    using RootDirectory = std::function<std::filesystem::path()>;

    // The store's own refusals. They carry no text for the phone; what() names the case for logs.
    class StoreError : public std::exception {
    public:
        enum class Code {
            invalidUpload,      // the bytes do not match the metadata or are no acceptable PDF
            expired,            // no unit under that reference: never published, expired or removed
            identityMismatch,   // the unit belongs to another identity, or an upload repeats one with other metadata
        };
        explicit StoreError(Code code) : code_(code) {}
        Code code() const { return code_; }
        const char* what() const noexcept override;
        friend bool operator==(const StoreError& a, const StoreError& b) { return a.code_ == b.code_; }

    private:
        Code code_;
    };

    static constexpr std::string_view unitFileName = "unit.pdf";
    static constexpr std::string_view recordFileName = "upload-record.json";
    // The largest unit whatever the body limit: 64 MiB.
    static constexpr std::int64_t unitByteCeiling = 67108864;
    static constexpr std::chrono::seconds defaultTimeToLive{86400};

    // The unit limit for a request body limit: the smaller of the two.
    static std::int64_t maximumUnitBytesFor(std::int64_t maxRequestBodyBytes);
    // The folder "print-task-uploads" in the jobs folder of the service's data folder.
    static std::filesystem::path defaultRootDirectory(const ServiceDirectories& directories);

    // Reads nothing yet. now stamps createdAt (to the whole second, as the files keep it); random makes
    // the references. Requires: maximumUnitBytes > 0.
    BridgePrintTaskUploadCustodyStore(RootDirectory rootDirectory, std::int64_t maximumUnitBytes,
                                      std::chrono::seconds timeToLive, WallClock now,
                                      RandomSource random = systemRandomSource(),
                                      InfrastructureSupport support = InfrastructureSupport::noop());
    BridgePrintTaskUploadCustodyStore(const BridgePrintTaskUploadCustodyStore&) = delete;
    BridgePrintTaskUploadCustodyStore& operator=(const BridgePrintTaskUploadCustodyStore&) = delete;

    std::int64_t maximumUnitBytes() const { return maximumUnitBytes_; }

    // Takes custody of the unit's bytes, or answers the unit already published under the same identity
    // with equal metadata, unchanged. Throws the metadata's ContractError; invalidUpload when the byte
    // count differs from the metadata's or exceeds the limit, the bytes do not begin "%PDF-" or their
    // SHA-256 differs from the metadata's digest (compared in lower case); identityMismatch when the
    // identity is known with other metadata; the file system's error, leaving nothing behind.
    Record publish(const UploadUnitMetadata& metadata, std::string_view data) ZEPHRIN_EXCLUDES(lock_);

    // The unit of that upload reference. Throws expired or identityMismatch.
    Record record(const std::string& reference, const UnitIdentity& identity) ZEPHRIN_EXCLUDES(lock_);
    // The unit whose helper job identifier is remoteReference; expired units are not removed here.
    // Throws expired or identityMismatch.
    Record recordForRemoteReference(const std::string& remoteReference, const UnitIdentity& identity)
        ZEPHRIN_EXCLUDES(lock_);

    // Moves the unit to submitted (from any state, without an identity check) and writes its record.
    // Throws expired, or the write's error keeping the unit as it was.
    Record markSubmitted(const std::string& reference) ZEPHRIN_EXCLUDES(lock_);

private:
    // Reads the uploads folder on the first call.
    void loadIfNeeded() ZEPHRIN_REQUIRES(lock_);
    // Removes, with their folders, the published units without a job whose time is up; of the other
    // units whose time is up, removes the PDFs of those whose job CUPS holds and the folders of those
    // whose durable job is over, and keeps the units.
    void removeExpiredUnits() ZEPHRIN_REQUIRES(lock_);
    // The unit whose identity is identity; throws expired when record is null, identityMismatch when
    // the identity differs.
    static Record checkedUnit(const Record* record, const UnitIdentity& identity);

    Mutex lock_;
    const RootDirectory rootDirectory_;
    const std::int64_t maximumUnitBytes_;
    const std::chrono::seconds timeToLive_;
    const WallClock now_;
    const RandomSource random_;
    const InfrastructureSupport support_;
    bool didLoad_ ZEPHRIN_GUARDED_BY(lock_) = false;
    std::map<std::string, Record> records_ ZEPHRIN_GUARDED_BY(lock_);
};

} // namespace zephrin

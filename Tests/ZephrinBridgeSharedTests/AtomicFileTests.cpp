/*
 * Tests the atomic file helpers against a real temporary folder. writeFileAtomically must replace
 * a file whole, with exactly the requested mode whatever the umask, and must leave no temporary
 * entry behind on success or on failure. Failures arrive as AtomicFileError, which carries the
 * failing stage, the errno and the path. createDirectoryWithMode is checked for making parents,
 * resetting the mode of an existing folder and refusing regular files. readFileIfPresent is
 * checked for telling a missing file apart from one that cannot be read. modeOf and entryCount
 * read the results back from the file system.
 */
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace zephrin {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// Masks st_mode with 07777 so only the permission, setuid, setgid and sticky bits remain: a
// regular file with st_mode 0100644 reads as 0644. A failed stat records a test failure and
// returns 0, because info was zero-initialised.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Counts only the entries directly inside the folder, without recursing; a count of 1 proves no
// temporary file was left beside the target.
std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Sets the process umask for one test and restores it afterwards.
class UmaskScope {
public:
    // umask returns the previous mask, which is kept so the destructor restores it even when an
    // assertion fails midway through the test.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }
    // Copying is deleted so the saved mask is restored exactly once.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t previous_;
};

TEST(AtomicFileTest, WriteReplacesTheWholeFileWithExactlyTheModeAndLeavesNoTemporaryFile) {
    // Leaving the folder's sync to the caller changes nothing a reader sees.
    for (const FolderSync folderSync : {FolderSync::afterRename, FolderSync::leftToCaller}) {
        SCOPED_TRACE(folderSync == FolderSync::afterRename ? "folder synced" : "folder sync left to the caller");
        TemporaryDirectory folder;
        const fs::path file = folder.path() / "state.json";
        // With umask 0077 a plain create asking for 0644 would end up 0600, so the check below
        // shows the mode is set explicitly.
        const UmaskScope umask(0077);
        // The first contents are longer than the second, so any trailing bytes left by an in-place
        // rewrite would show in the read below.
        writeFileAtomically(file, "first, longer contents", 0644, folderSync);
        EXPECT_EQ(modeOf(file), 0644u) << "the umask must not narrow the requested mode";
        writeFileAtomically(file, "second", 0600, folderSync);
        EXPECT_EQ(testing::readFile(file), "second");
        EXPECT_EQ(modeOf(file), 0600u);
        // A single entry in both folder sync modes means the temporary file was renamed over the
        // target and not left behind.
        EXPECT_EQ(entryCount(folder.path()), 1u);
    }
}

TEST(AtomicFileTest, FailedReplacementKeepsTheOldFileAndRemovesTheTemporaryFile) {
    TemporaryDirectory folder;
    // A non-empty folder at the target: the rename is refused, even for root.
    const fs::path target = folder.path() / "target";
    // write creates the intermediate "target" folder, which makes target a non-empty directory
    // that no rename can replace.
    folder.write("target/inside", "x");
    try {
        writeFileAtomically(target, "new", 0600);
        FAIL() << "expected AtomicFileError";
    } catch (const AtomicFileError& error) {
        // The failure is reported at the rename stage, after the temporary file was already
        // written.
        EXPECT_EQ(error.code(), AtomicFileError::Code::rename);
        EXPECT_EQ(error.path(), target);
        EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    }
    // Only the target folder remains, so the temporary file was removed after the rename failed.
    EXPECT_EQ(entryCount(folder.path()), 1u);
    EXPECT_EQ(testing::readFile(target / "inside"), "x");
}

TEST(AtomicFileTest, WriteIntoAMissingFolderNamesTheFileAndTheCause) {
    TemporaryDirectory folder;
    // The "missing" parent is never created, so the first step, creating the temporary file, fails
    // with ENOENT.
    const fs::path file = folder.path() / "missing" / "state.json";
    try {
        writeFileAtomically(file, "x", 0600);
        FAIL() << "expected AtomicFileError";
    } catch (const AtomicFileError& error) {
        EXPECT_EQ(error.code(), AtomicFileError::Code::createTemporary);
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.path(), file);
    }
}

TEST(AtomicFileTest, CreateDirectoryMakesParentsAndSetsTheModeOnAnExistingFolder) {
    TemporaryDirectory folder;
    const fs::path nested = folder.path() / "a" / "b" / "c";
    createDirectoryWithMode(nested, 0700);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(modeOf(nested), 0700u);

    // Widens the folder to 0744 so the second call has to narrow an existing folder back to 0700
    // instead of leaving it as it is.
    fs::permissions(nested, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    createDirectoryWithMode(nested, 0700);
    EXPECT_EQ(modeOf(nested), 0700u);
}

TEST(AtomicFileTest, CreateDirectoryRefusesARegularFileOnThePath) {
    TemporaryDirectory folder;
    folder.write("plain", "x");
    // Both the file itself and a path below it must fail at the createDirectory stage with
    // ENOTDIR.
    for (const fs::path& path : {folder.path() / "plain", folder.path() / "plain" / "below"}) {
        try {
            createDirectoryWithMode(path, 0700);
            FAIL() << "expected AtomicFileError for " << path;
        } catch (const AtomicFileError& error) {
            EXPECT_EQ(error.code(), AtomicFileError::Code::createDirectory) << path;
            EXPECT_EQ(error.errorNumber(), ENOTDIR) << path;
        }
    }
}

TEST(AtomicFileTest, ReadGivesNoneForAMissingFileAndFailsForAFolder) {
    TemporaryDirectory folder;
    EXPECT_EQ(readFileIfPresent(folder.path() / "missing"), std::nullopt);
    // An existing empty file reads as an empty string, which is distinct from the nullopt returned
    // for a missing one.
    EXPECT_EQ(readFileIfPresent(folder.write("empty", "")), std::string());
    // The embedded NUL byte survives the read, so the contents are not cut short at the first zero
    // byte.
    EXPECT_EQ(readFileIfPresent(folder.write("data", std::string("a\0b", 3))), std::string("a\0b", 3));
    try {
        // A directory is a read error with EISDIR rather than nullopt; only an absent path gives
        // nullopt.
        readFileIfPresent(folder.path());
        FAIL() << "expected AtomicFileError";
    } catch (const AtomicFileError& error) {
        EXPECT_EQ(error.code(), AtomicFileError::Code::read);
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
}

} // namespace
} // namespace zephrin

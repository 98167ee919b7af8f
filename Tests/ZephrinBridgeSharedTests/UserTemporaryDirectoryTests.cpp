/*
 * Tests the per-user temporary folder helpers. userTemporaryDirectory uses TMPDIR when it is
 * absolute and /tmp otherwise, and creates or reuses a zephrin-<euid> folder with mode 0700.
 * ensurePrivateDirectory refuses links, plain files, folders open to others and folders of another
 * owner, and createPrivateFile makes a new 0600 file without following links. The environment is
 * never read directly: each test passes an EnvironmentLookup, so TMPDIR can point at a throwaway
 * folder.
 */
#include "Support/TemporaryDirectory.hpp"
#include "Support/SkipUnlessCI.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// lstat describes a symbolic link itself rather than its target; when the call fails, the zeroed
// struct is returned, and its mode matches no file type.
struct stat statusOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Answers TMPDIR with the given value and nothing for any other name.
EnvironmentLookup tmpdirAt(const std::string& value) {
    return [value](std::string_view name) -> std::optional<std::string> {
        if (name == "TMPDIR") return value;
        return std::nullopt;
    };
}

TEST(UserTemporaryDirectoryTest, CreatesAPrivateFolderNamedAfterTheUserAndReusesIt) {
    TemporaryDirectory base;
    const fs::path folder = userTemporaryDirectory(tmpdirAt(base.path()));
    // For euid 501 the folder would be base/zephrin-501.
    EXPECT_EQ(folder, base.path() / ("zephrin-" + std::to_string(::geteuid())));
    const struct stat status = statusOf(folder);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Only the permission bits are compared: the owner may read, write and search, and group and
    // others get nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(userTemporaryDirectory(tmpdirAt(base.path())), folder) << "found again, not an error";
}

TEST(UserTemporaryDirectoryTest, WithoutAnAbsoluteTMPDIRTheFolderIsInTmp) {
    const fs::path expected = fs::path("/tmp") / ("zephrin-" + std::to_string(::geteuid()));
    for (const std::string value : {"", "relative/tmp"}) EXPECT_EQ(userTemporaryDirectory(tmpdirAt(value)), expected) << value;
    EXPECT_EQ(userTemporaryDirectory([](std::string_view) { return std::optional<std::string>(); }), expected);
}

TEST(UserTemporaryDirectoryTest, RefusesFoldersOthersCouldReachOrReplace) {
    using Code = UserTemporaryDirectoryError::Code;
    TemporaryDirectory base;
    const fs::path elsewhere = base.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // The link target is itself private, so the link case is refused for being a link, not for
    // where it leads.
    fs::permissions(elsewhere, fs::perms::owner_all);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> prepare;
        Code expected;
    };
    // Each case builds a path and names the code ensurePrivateDirectory must throw; chmod follows
    // mkdir because the umask may clear bits that mkdir asked for.
    const std::vector<Case> cases{
        {"a link to a private folder", [&](const fs::path& path) { fs::create_directory_symlink(elsewhere, path); }, Code::notADirectory},
        {"a plain file", [&](const fs::path& path) { base.write(path.filename(), "x"); }, Code::notADirectory},
        {"open to the group", [](const fs::path& path) { ::mkdir(path.c_str(), 0750); ::chmod(path.c_str(), 0750); }, Code::accessibleByOthers},
        {"open to everyone", [](const fs::path& path) { ::mkdir(path.c_str(), 0777); ::chmod(path.c_str(), 0777); }, Code::accessibleByOthers},
    };
    for (const Case& c : cases) {
        // The case's offset in the vector gives each case a separate path, case-0 to case-3.
        const fs::path path = base.path() / ("case-" + std::to_string(&c - cases.data()));
        c.prepare(path);
        try {
            ensurePrivateDirectory(path);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const UserTemporaryDirectoryError& error) {
            EXPECT_EQ(error.code(), c.expected) << c.name;
        }
    }
    // A path whose parent folder is missing is refused too; no particular code is checked here.
    EXPECT_THROW(ensurePrivateDirectory(base.path() / "missing" / "parent"), UserTemporaryDirectoryError);
}

TEST(UserTemporaryDirectoryTest, RefusesAFolderOwnedByAnotherUser) {
    if (::geteuid() != 0) ZEPHRIN_SKIP_UNLESS_CI("only root can give a folder away");
    TemporaryDirectory base;
    const fs::path path = base.path() / "foreign";
    ::mkdir(path.c_str(), 0700);
    // 65534 serves only as some user and group id other than root's.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    try {
        ensurePrivateDirectory(path);
        ADD_FAILURE() << "a foreign folder was accepted";
    } catch (const UserTemporaryDirectoryError& error) {
        EXPECT_EQ(error.code(), UserTemporaryDirectoryError::Code::notOwnedByUser);
    }
}

TEST(UserTemporaryDirectoryTest, PrivateFilesAreNewReadableOnlyByUsAndNeverFollowLinks) {
    TemporaryDirectory base;
    const fs::path folder = userTemporaryDirectory(tmpdirAt(base.path()));
    PrivateTemporaryFile file = createPrivateFile(folder, "a.body");
    EXPECT_EQ(file.path, folder / "a.body");
    // Only the owner may read and write the file.
    EXPECT_EQ(statusOf(file.path).st_mode & 0777, 0600u);
    ASSERT_EQ(::write(file.descriptor.get(), "xyz", 3), 3);
    char buffer[3];
    // Reading back at offset 0 after the write shows the descriptor was opened for both reading
    // and writing.
    ASSERT_EQ(::pread(file.descriptor.get(), buffer, 3, 0), 3) << "open for reading too";

    EXPECT_THROW(createPrivateFile(folder, "a.body"), UserTemporaryDirectoryError) << "an existing name is never reused";
    const fs::path target = base.path() / "target";
    // The link leads to a path that does not exist yet; following it would create the target,
    // which the check below looks for.
    fs::create_symlink(target, folder / "planted.body");
    EXPECT_THROW(createPrivateFile(folder, "planted.body"), UserTemporaryDirectoryError);
    EXPECT_FALSE(fs::exists(target)) << "the link was not followed";

    const int descriptor = file.descriptor.get();
    // Moving the descriptor leaves the source closed; reset then closes it in its new owner, after
    // which fcntl fails on the old number.
    UniqueFileDescriptor moved = std::move(file.descriptor);
    EXPECT_FALSE(file.descriptor.isOpen());
    moved.reset();
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "closed by its owner";
}

} // namespace
} // namespace zephrin

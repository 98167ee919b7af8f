/*
 * Exercises the system-backed security parts of pairing: the numeric pairing-code generator, the
 * hex token issuer, and the store that keeps the helper's own identifier in a private file. The
 * generator and issuer take a random source, so the tests inject scripted bytes to pin exact
 * outputs or make the source fail, and run the default source only to check the shape of its
 * output. The identity-store tests write chosen contents into a temporary directory and build a
 * fresh store for each load to stand for a restart. They then check the returned identifier, the
 * file's text and permission bits, any set-aside copy, and the diagnostic events recorded through
 * the injected support.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemLocalHelperIdentityStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingCodeGenerator.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingTokenIssuer.hpp"

#include "PairingTestSupport.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace zephrin {
namespace {
using namespace pairing_test;
using Code = PairingApplicationError::Code;
namespace fs = std::filesystem;

// A source that hands out the given bytes in order and fails once they are used up.
RandomSource scriptedBytes(std::vector<std::uint8_t> bytes) {
    // Held through a shared pointer so every copy of the returned callable draws from, and
    // consumes, the same queue.
    auto remaining = std::make_shared<std::deque<std::uint8_t>>(bytes.begin(), bytes.end());
    return [remaining](std::span<std::uint8_t> out) {
        // The size check comes before any byte is taken, so a request larger than what is left
        // fails without using up the remainder, and an empty list fails on the first draw.
        if (remaining->size() < out.size()) throw std::system_error(EIO, std::generic_category(), "getrandom");
        for (auto& byte : out) {
            byte = remaining->front();
            remaining->pop_front();
        }
    };
}

// Masks to the permission, setuid, setgid and sticky bits so the result compares directly with
// octal modes such as 0600. A failed stat is reported as a test failure and returns the
// zero-initialised mode.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each draw reads four bytes as one big-endian number, so 0,0,0,7 gives 7, which is printed with
// leading zeros to the requested number of digits.
TEST(SystemPairingCodeGeneratorTest, DrawsWithoutBiasAndKeepsLeadingZeros) {
    // 0xFFFFFFFF lies in the incomplete last block of 10^6 and is thrown away; 7 is taken.
    EXPECT_EQ(SystemPairingCodeGenerator(scriptedBytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 7})).generateCode(6), "000007");
    // The length is held to 1...9 digits.
    EXPECT_EQ(SystemPairingCodeGenerator(scriptedBytes({0, 0, 0, 7})).generateCode(0), "7");
    // A request for 12 digits is held to 9, so the same drawn value 7 is padded to "000000007".
    EXPECT_EQ(SystemPairingCodeGenerator(scriptedBytes({0, 0, 0, 7})).generateCode(12), "000000007");

    // On the default source only the shape is fixed: six characters, all decimal digits.
    const SystemPairingCodeGenerator system;
    for (int i = 0; i < 50; ++i) {
        const std::string code = system.generateCode(6);
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    }
}

// Each of the 32 bytes becomes two lowercase hex digits in order, so the bytes 0, 8, 16 … 248 read
// as 00, 08, 10 … f8.
TEST(SystemPairingTokenIssuerTest, MakesSixtyFourHexDigitsFromThirtyTwoRandomBytes) {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8);
    EXPECT_EQ(SystemPairingTokenIssuer(scriptedBytes(bytes)).issueToken({}),
              "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8");
    const std::string token = SystemPairingTokenIssuer().issueToken({"ana", std::nullopt, std::nullopt});
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
}

// Both wrap the random source's system_error as a pairingStoreUnavailable error. The issuer fails
// because three bytes cannot fill its 32-byte draw.
TEST(SystemPairingSecurityTest, AFailingRandomSourceIsAStoreFailure) {
    expectPairingError(Code::pairingStoreUnavailable, [] { SystemPairingCodeGenerator(scriptedBytes({})).generateCode(6); });
    expectPairingError(Code::pairingStoreUnavailable, [] { SystemPairingTokenIssuer(scriptedBytes({1, 2, 3})).issueToken({}); });
}

class SystemLocalHelperIdentityStoreTest : public ::testing::Test {
protected:
    // Builds a new store on the same file and support on each call, so a second call stands for
    // the helper starting again.
    SystemLocalHelperIdentityStore store() {
        return SystemLocalHelperIdentityStore(file, support);
    }

    testing::TemporaryDirectory directory;
    // Resolved under the data directory, which gives data/Identity/local-helper-id.v1, as the
    // first test asserts.
    fs::path file = SystemLocalHelperIdentityStore::defaultFileURL(
        ServiceDirectories{directory.path() / "data", directory.path() / "state"});
    // Records diagnostic events so tests can check that a clean load emits none.
    InfrastructureSupport support = recordingSupport();
};

TEST_F(SystemLocalHelperIdentityStoreTest, CreatesAPrivateIdentifierOnceAndKeepsItAcrossStarts) {
    EXPECT_EQ(file, directory.path() / "data" / "Identity" / "local-helper-id.v1");
    const std::string identifier = store().loadOrCreateHelperID();
    // The 45 characters are the 9-character prefix "zrhelper-" plus a 36-character UUID.
    ASSERT_EQ(identifier.size(), 45u);
    EXPECT_TRUE(identifier.starts_with("zrhelper-"));
    const auto uuid = UUID::parse(identifier.substr(9));
    ASSERT_TRUE(uuid.has_value()) << identifier;
    // Parsing the UUID part and printing it again gives the same text, so it is stored in
    // lowercase.
    EXPECT_EQ(uuid->lowercaseString(), identifier.substr(9));

    // The identifier is saved with one trailing line feed, in a file readable only by its owner
    // inside a 0700 folder.
    EXPECT_EQ(testing::readFile(file), identifier + "\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(store().loadOrCreateHelperID(), identifier);
    EXPECT_TRUE(support.diagnostics()->events().empty());
}

TEST_F(SystemLocalHelperIdentityStoreTest, AValidIdentifierIsTrimmedAndTheFileLeftAlone) {
    const std::string contents = "  zrhelper-Bridge_01.main \n\n";
    directory.write(file.lexically_relative(directory.path()), contents);
    // Surrounding spaces and blank lines are trimmed, and mixed-case letters, digits, underscore
    // and dot pass after the prefix. The file is left exactly as written.
    EXPECT_EQ(store().loadOrCreateHelperID(), "zrhelper-Bridge_01.main");
    EXPECT_EQ(testing::readFile(file), contents);
}

TEST_F(SystemLocalHelperIdentityStoreTest, AnInvalidIdentifierIsReplacedAndTheFileRewrittenPrivately) {
    // These are rejected: 97 and 99 characters, a slash, a missing prefix, non-ASCII letters,
    // invalid bytes and an empty file.
    const std::string invalid[] = {
        "zrhelper-" + std::string(88, 'a') + "\n",
        "zrhelper-" + std::string(90, 'a'),
        "zrhelper-abc/def",
        "helper-abc",
        "zrhelper-caf\xc3\xa9",
        "zrhelper-\xff\xfe",
        "",
    };
    for (const std::string& contents : invalid) {
        directory.write(file.lexically_relative(directory.path()), contents);
        // The file is opened up to 0644 before each load, so the 0600 check proves the rewrite
        // tightens the mode rather than keeping it.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        const std::string identifier = store().loadOrCreateHelperID();
        EXPECT_EQ(identifier.size(), 45u) << contents;
        EXPECT_EQ(testing::readFile(file), identifier + "\n") << contents;
        EXPECT_EQ(modeOf(file), 0600u) << contents;
    }
    // 96 characters is still valid.
    directory.write(file.lexically_relative(directory.path()), "zrhelper-" + std::string(87, 'a') + "\n");
    // The prefix plus 87 letters is 96 characters once the line feed is trimmed, one fewer than
    // the rejected 97.
    EXPECT_EQ(store().loadOrCreateHelperID().size(), 96u);
}

// Content that cannot be used is moved to a sibling file with the suffix ".unreadable" and
// replaced by a new identifier. Exactly one fileReadFailed event is raised, and its path field
// holds "Identity/local-helper-id.v1" rather than the full path.
TEST_F(SystemLocalHelperIdentityStoreTest, AnUnusableIdentityIsSetAsideAndReplacedWithOneEventNamingIt) {
    const std::string saved = "zrhelper-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\n";
    struct Fixture {
        std::string name;
        std::string contents;
    };
    const std::vector<Fixture> fixtures{
        {"empty", ""},
        {"garbage", "\x7f" "ELF\x02\x01\n"},
        {"zero-filled", std::string(46, '\0')},
        // Cut short before its line feed: "zrhelper-0f1e" would pass every character rule.
        {"cut short", saved.substr(0, 13)},
        {"cut before its line feed", saved.substr(0, saved.size() - 1)},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const testing::TemporaryDirectory scratch;
        const fs::path identityFile = scratch.write("Identity/local-helper-id.v1", fixture.contents);
        const InfrastructureSupport recorder = recordingSupport();
        const std::string identifier = SystemLocalHelperIdentityStore(identityFile, recorder).loadOrCreateHelperID();
        EXPECT_EQ(identifier.size(), 45u);
        // The new identifier must differ from the saved one, so neither cut-short form is
        // completed back into it.
        EXPECT_NE(identifier + "\n", saved);
        EXPECT_EQ(testing::readFile(identityFile), identifier + "\n");
        EXPECT_EQ(testing::readFile(scratch.path() / "Identity" / "local-helper-id.v1.unreadable"), fixture.contents);
        const auto events = recorder.diagnostics()->events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, InfrastructureEventName::fileReadFailed);
        EXPECT_EQ(events[0].fields.at("path"), "Identity/local-helper-id.v1");
        EXPECT_EQ(events[0].fields.at("setAside"), "local-helper-id.v1.unreadable");
        EXPECT_EQ(SystemLocalHelperIdentityStore(identityFile, recorder).loadOrCreateHelperID(), identifier) << "kept from then on";
    }
    // The same identifier with its line feed is whole.
    directory.write(file.lexically_relative(directory.path()), saved);
    EXPECT_EQ(store().loadOrCreateHelperID() + "\n", saved);
    // The fixture's own support records nothing here, because each case above used its own
    // recorder.
    EXPECT_TRUE(support.diagnostics()->events().empty());
}

TEST_F(SystemLocalHelperIdentityStoreTest, AnUnreadableFileIsSetAsideAndAnUnwritableOneFailsTheStart) {
    // A folder where the file should be cannot be read: it is moved aside and a new identity saved.
    directory.write(file.lexically_relative(directory.path()) / "inside", "x");
    // The folder itself is renamed to local-helper-id.v1.unreadable, and the event's reason field
    // carries the system's message for EISDIR.
    EXPECT_EQ(store().loadOrCreateHelperID().size(), 45u);
    EXPECT_TRUE(fs::is_directory(file.string() + ".unreadable"));
    auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, InfrastructureEventName::fileReadFailed);
    EXPECT_EQ(events[0].severity, InfrastructureEventSeverity::warning);
    EXPECT_EQ(events[0].fields.at("path"), "Identity/local-helper-id.v1");
    EXPECT_EQ(events[0].fields.at("reason"), std::generic_category().message(EISDIR));

    // A file where the folder should be: nothing can be read, moved or written, even by root.
    fs::remove_all(file.parent_path());
    // Writes a plain file named Identity, so the identity file's parent is not a directory.
    directory.write(file.parent_path().lexically_relative(directory.path()), "not a folder");
    // The write failure reaches the caller as AtomicFileError instead of being swallowed, and a
    // second event records that setting the file aside also failed.
    EXPECT_THROW(store().loadOrCreateHelperID(), AtomicFileError);
    events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].fields.at("setAside").starts_with("failed: ")) << events[1].fields.at("setAside");
    // No event field may contain the temporary directory's absolute path; fields carry only
    // relative names and reasons.
    for (const auto& event : events)
        for (const auto& [key, value] : event.fields) EXPECT_EQ(value.find(directory.path().string()), std::string::npos) << key;
}

// Unlike the code generator and the token issuer, the store lets a std::system_error from the
// random source reach the caller, and it creates no file when the draw fails.
TEST_F(SystemLocalHelperIdentityStoreTest, AFailingRandomSourceWritesNothing) {
    const SystemLocalHelperIdentityStore failing(file, InfrastructureSupport::noop(), scriptedBytes({}));
    EXPECT_THROW(failing.loadOrCreateHelperID(), std::system_error);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
} // namespace zephrin

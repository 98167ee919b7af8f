/*
 * Tests check the safety gate in front of CUPS: queue names, token values and document formats
 * against allowlists, option maps against per-key value rules, and print file paths against
 * file-system, size and header checks. failureOf runs a call and returns the ZRCUPSError it
 * throws, so each table case can compare the error code, description and userInfo. The
 * PrintFileCheck fixture writes files into a temporary directory that lives for one test. A last
 * test covers the text helpers for UTF-16 length, UTF-8 conversion and option-key order.
 */
#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// The error that the call throws, or none when it passes.
template <typename Call>
std::optional<ZRCUPSError> failureOf(Call&& call) {
    // Only ZRCUPSError is caught; any other exception reaches gtest and fails the test.
    try {
        call();
    } catch (const ZRCUPSError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ZRCUPSSafetyGate, QueueNamesTokensAndFormats) {
    EXPECT_TRUE(ZRCUPSIsSafeQueueName("Zephrin_Epson-XP.850"));
    // 128 characters is the longest name accepted; the 129-character name below is refused.
    EXPECT_TRUE(ZRCUPSIsSafeQueueName(std::string(128, 'q')));
    // Refused in turn: empty, too long, a slash, a space, a colon, and a name with non-ASCII
    // bytes.
    for (const std::string& name : {std::string(), std::string(129, 'q'), std::string("a/b"), std::string("a b"),
                                   std::string("a:b"), std::string("Drucker\xC3\xBC")})
        EXPECT_FALSE(ZRCUPSIsSafeQueueName(name)) << name;
    EXPECT_TRUE(ZRCUPSIsSafeTokenValue("Custom.4x6in:borderless"));
    EXPECT_FALSE(ZRCUPSIsSafeTokenValue("A4 Borderless"));
    // Formats are matched exactly, so a capitalised subtype or a trailing space is refused below.
    for (const char* format : {"image/jpeg", "image/png", "image/pwg-raster", "image/urf", "application/pdf"})
        EXPECT_TRUE(ZRCUPSIsSafeDocumentFormat(format)) << format;
    for (const char* format : {"", "image/JPEG", "image/jpeg ", "text/plain", "application/octet-stream"})
        EXPECT_FALSE(ZRCUPSIsSafeDocumentFormat(format)) << format;
    // Pins the allowlist at 22 keys, so adding or removing a key must update this count.
    EXPECT_EQ(ZRCUPSAllowedOptionKeys().size(), 22u);
}

TEST(ZRCUPSSafetyGate, OptionValuesAgainstTheirRules) {
    struct Case {
        const char* key;
        std::string value;
        bool passes;
    };
    // Each case passes one key and value; a refusal must report unsafeOption with both the key and
    // the value in userInfo. Resolution accepts dpi or dpcm with one number or a WxH pair, but not
    // a space, a capital unit, a one-digit value or six digits; print-scaling alone ignores case.
    const Case cases[] = {
        {"sides", "one-sided", true},
        {"sides", "two-sided-long-edge", false},
        {"print-quality", "4", true},
        {"print-quality", "normal", true},
        {"print-quality", "Normal", false},
        {"Resolution", "600dpi", true},
        {"Resolution", "300x600dpi", true},
        {"Resolution", "1200x1200dpcm", true},
        {"Resolution", "600 dpi", false},
        {"Resolution", "6dpi", false},
        {"Resolution", "600x600DPI", false},
        {"printer-resolution", "123456dpi", false},
        {"PageSize", "A4", true},
        {"PageSize", "Custom.4x6in", true},
        {"PageSize", "A4 Borderless", false},
        {"PageSize", "A4/Borderless", false},
        {"MediaType", std::string(128, 'm'), true},
        {"EPIJ_Bdls", "1", true},
        {"EPIJ_Bdls", "2", false},
        {"ColorModel", "RGB", true},
        {"ColorModel", "rgb", false},
        {"print-scaling", "fill", true},
        // A queue's PPD may spell its scaling choices in capitals; CUPS reads them without case.
        {"print-scaling", "Fill", true},
        {"print-scaling", "AUTO-fit", true},
        {"print-scaling", "stretch", false},
        {"print-scaling", "Fill ", false},
        {"orientation-requested", "reverse-portrait", true},
        {"print-color-mode", "auto", false},
    };
    for (const Case& c : cases) {
        // The option map is built from a single pair, so each case checks one rule alone.
        const auto error = failureOf([&] { ZRCUPSValidateOptions(ZRCUPSOptions{{c.key, c.value}}); });
        EXPECT_EQ(!error.has_value(), c.passes) << c.key << "=" << c.value;
        // Passing cases have no error to inspect.
        if (!error) continue;
        EXPECT_EQ(error->code(), ZRCUPSErrorCode::unsafeOption);
        EXPECT_EQ(error->description(),
                  std::string("CUPS option ") + c.key + " has a value outside the Zephrin safety allowlist.");
        EXPECT_EQ(error->userInfo().at("option_key"), c.key);
        EXPECT_EQ(error->userInfo().at("option_value"), c.value);
        EXPECT_EQ(error->userInfo().at("reason_code"), "unsafe-option");
    }
}

// Refusals of a key, of a non-string value or of an unusable value report option_key but never
// option_value, unlike the rule refusals in the test above.
TEST(ZRCUPSSafetyGate, OptionMapRefusalsInOrder) {
    struct Case {
        nlohmann::json options;
        std::string message;
        std::string key;
    };
    // A number value is refused as not being a string; a 129-character, empty or tab-holding value
    // is refused as unsafe before any per-key rule applies.
    const Case cases[] = {
        {{{"copies", "2"}}, "CUPS option copies is not allowed by Zephrin.", "copies"},
        {{{"PageSize", 4}}, "CUPS option must be a string key/value pair.", "PageSize"},
        // The value's length is checked before its rule: 129 characters never reach the token rule.
        {{{"PageSize", std::string(129, 'a')}}, "CUPS option PageSize has an unsafe value.", "PageSize"},
        {{{"MediaType", "photo\tglossy"}}, "CUPS option MediaType has an unsafe value.", "MediaType"},
        {{{"MediaType", ""}}, "CUPS option MediaType has an unsafe value.", "MediaType"},
        // Entries are examined in the map's order; the first failure ends the check.
        {{{"Aardvark", "x"}, {"sides", "two-sided"}}, "CUPS option Aardvark is not allowed by Zephrin.", "Aardvark"},
    };
    for (const Case& c : cases) {
        const auto error = failureOf([&] { ZRCUPSValidateOptions(c.options); });
        ASSERT_TRUE(error.has_value()) << c.options.dump();
        EXPECT_EQ(error->code(), ZRCUPSErrorCode::unsafeOption);
        EXPECT_EQ(error->description(), c.message);
        EXPECT_EQ(error->userInfo().at("option_key"), c.key);
        EXPECT_FALSE(error->userInfo().contains("option_value"));
    }
    // Both a null JSON value and an empty object pass: a submission with no options is allowed.
    EXPECT_FALSE(failureOf([] { ZRCUPSValidateOptions(nlohmann::json()); }));
    EXPECT_FALSE(failureOf([] { ZRCUPSValidateOptions(nlohmann::json::object()); }));
}

// file writes the bytes under the given name and returns its path; the directory and every file in
// it go away with the fixture.
class PrintFileCheck : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) const {
        return directory.write(name, bytes).string();
    }

    TemporaryDirectory directory;
};

TEST_F(PrintFileCheck, RefusesEachFaultWithItsMessage) {
    // Four header bytes and filler, used both as the good file and as content that mismatches
    // other formats.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "rest";
    const std::string goodJPEG = file("photo.JPG", jpeg);
    const std::string directoryNamedJPEG = (directory.path() / "folder.jpg").string();
    fs::create_directory(directoryNamedJPEG);
    const std::string link = (directory.path() / "link.jpg").string();
    // The link points at a file that passes on its own, so its refusal shows the check does not
    // follow links.
    fs::create_symlink(goodJPEG, link);
    struct Case {
        std::vector<std::string> paths;
        const char* format;
        const char* message;
    };
    // Each case fails one check: absolute path, symbolic link, regular file, non-empty, extension,
    // then header. A header that is too short is refused even when it starts right, and in the
    // two-file case the good first file does not stop the second from being checked.
    const Case cases[] = {
        {{"relative/photo.jpg"}, "image/jpeg", "Print file path must be absolute."},
        {{""}, "image/jpeg", "Print file path must be absolute."},
        {{link}, "image/jpeg", "Print file must not be a symbolic link."},
        {{directoryNamedJPEG}, "image/jpeg", "Print file must exist and be a regular file."},
        {{(directory.path() / "missing.jpg").string()}, "image/jpeg", "Print file must exist and be a regular file."},
        {{file("empty.jpg", "")}, "image/jpeg", "Print file must not be empty."},
        {{file("photo.jpeg.txt", jpeg)}, "image/jpeg", "Print file extension does not match the declared document format."},
        {{file("photo.png", jpeg)}, "image/png", "Print file header does not match the declared document format."},
        {{file("short.pwg", "abc")}, "image/pwg-raster", "Print file header does not match the declared document format."},
        {{file("fake.pdf", "%PDF")}, "application/pdf", "Print file header does not match the declared document format."},
        {{goodJPEG, file("text.jpg", "plain text")}, "image/jpeg", "Print file header does not match the declared document format."},
        {{goodJPEG}, "image/gif", "Print file extension does not match the declared document format."},
        // The system reads a path only up to a NUL: the file named before it is a script, not a raster.
        {{file("script.sh", "#!/bin/sh\n") + std::string("\0.pwg", 5)}, "image/pwg-raster",
         "Print file must exist and be a regular file."},
    };
    // Every refusal here carries invalidFile and the reason code invalid-file, whatever its
    // message.
    for (const Case& c : cases) {
        const auto error = failureOf([&] { ZRCUPSValidatePrintFiles(c.paths, c.format); });
        ASSERT_TRUE(error.has_value()) << c.message;
        EXPECT_EQ(error->code(), ZRCUPSErrorCode::invalidFile);
        EXPECT_EQ(error->userInfo().at("reason_code"), "invalid-file");
        EXPECT_EQ(error->description(), c.message);
    }
    // photo.JPG passes, so the extension is compared without regard to case.
    EXPECT_FALSE(failureOf([&] { ZRCUPSValidatePrintFiles({goodJPEG}, "image/jpeg"); }));
    // A four-byte .urf file with arbitrary content passes for image/urf.
    EXPECT_FALSE(failureOf([&] { ZRCUPSValidatePrintFiles({file("any.urf", "abcd")}, "image/urf"); }));
}

TEST_F(PrintFileCheck, CountsFilesAndLimitsTheirTotalSize) {
    // 0 and 101 lie just outside 1 to 100; userInfo echoes the count that was passed.
    for (const std::size_t count : {0u, 101u}) {
        // One file written once, its path repeated count times.
        const std::vector<std::string> paths(count, file("p.pdf", "%PDF-1.4"));
        const auto error = failureOf([&] { ZRCUPSValidatePrintFiles(paths, "application/pdf"); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->description(), "Zephrin requires between 1 and 100 files per CUPS submission.");
        EXPECT_EQ(error->userInfo().at("file_count"), count);
    }
    // Sparse files: 512 MiB in total pass, one byte more does not.
    const auto sized = [&](const std::string& name, std::uintmax_t size) {
        const std::string path = file(name, "%PDF-1.4");
        fs::resize_file(path, size);
        return path;
    };
    const std::string half = sized("half.pdf", 268'435'456);
    // Two files of 268,435,456 bytes total 536,870,912, exactly 512 MiB, which passes, so the
    // limit is inclusive.
    EXPECT_FALSE(failureOf([&] { ZRCUPSValidatePrintFiles({half, sized("rest.pdf", 268'435'456)}, "application/pdf"); }));
    const auto error = failureOf(
        [&] { ZRCUPSValidatePrintFiles({half, sized("over.pdf", 268'435'457)}, "application/pdf"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), "Print submission exceeds Zephrin file safety limit.");
}

TEST(ZRCUPSText, LengthsAndOptionKeyOrder) {
    // ZRUTF16Length counts UTF-16 code units, so a character outside the BMP counts as 2.
    EXPECT_EQ(ZRUTF16Length("abc"), 3u);
    EXPECT_EQ(ZRUTF16Length("\xE7\x85\xA7"), 1u);       // one BMP character
    EXPECT_EQ(ZRUTF16Length("\xF0\x9F\x93\xB7"), 2u);   // a surrogate pair
    // A byte that is not valid UTF-8 on its own comes back as a two-byte UTF-8 sequence rather
    // than being dropped.
    EXPECT_EQ(ZRUTF8Text(std::string_view("A\xE9", 2)), "A\xC3\xA9");
    // Keys compare without case, and digit runs compare by value, so Key2 precedes key10; a key
    // precedes any longer key it begins.
    EXPECT_TRUE(ZROptionKeyPrecedes("EPIJ_Bdls", "epij_CCor"));
    EXPECT_TRUE(ZROptionKeyPrecedes("Key2", "key10"));
    EXPECT_FALSE(ZROptionKeyPrecedes("key10", "Key2"));
    EXPECT_TRUE(ZROptionKeyPrecedes("media", "media-type"));
}

} // namespace
} // namespace zephrin

#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"
#include "Support/ProcessTree.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"
#include "TestImages.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::RGB;
using Headers = std::map<std::string, std::string>;
using Code = PWGRasterRenderError::Code;

constexpr char token[] = "device-token-1";
constexpr RGB white{255, 255, 255};
constexpr RGB red{220, 20, 20};
constexpr RGB green{20, 200, 20};
constexpr RGB blue{20, 20, 220};

// Points TMPDIR at a fresh folder for each test, so the render's temporary files can be watched.
class PWGRasterRenderPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* previous = std::getenv("TMPDIR")) previousTMPDIR_ = previous;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (previousTMPDIR_) ::setenv("TMPDIR", previousTMPDIR_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    fs::path renderFolder() const { return tmp_.path() / ("zephrin-" + std::to_string(::geteuid())) / "ZephrinDodIzozud"; }

    static PWGRasterRenderResult render(const std::string& body, Headers headers = {}, const char* contentType = "image/jpeg") {
        headers.emplace("X-Zephrin-Bridge-Token", token);
        if (contentType != nullptr) headers.emplace("Content-Type", contentType);
        return PWGRasterRenderPlugin().render(PWGRasterRenderRequest(headers, body), token);
    }

    // The code of the error that the render throws; none when it succeeds.
    static std::optional<Code> failure(const std::string& body, Headers headers = {}, const char* contentType = "image/jpeg") {
        try {
            render(body, std::move(headers), contentType);
            return std::nullopt;
        } catch (const PWGRasterRenderError& error) {
            return error.code();
        }
    }

    testing::TemporaryDirectory tmp_;
    std::optional<std::string> previousTMPDIR_;
};

// Colours within a few steps of each other count as the same (JPEG and resampling move them a little).
::testing::AssertionResult near(RGB actual, RGB expected, int tolerance = 12) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure() << "(" << actual[0] << "," << actual[1] << "," << actual[2] << ") is not ("
                                                 << expected[0] << "," << expected[1] << "," << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

std::string jpeg(const vips::VImage& image) { return testing::encodedImage(image, ".jpg", vips::VImage::option()->set("Q", 95)); }

TEST_F(PWGRasterRenderPluginTest, DefaultsGiveAFourBySixPageAt300DpiInTheImagesOrientation) {
    struct Case { int width, height; int pageWidth, pageHeight; const char* orientation; };
    for (const Case c : {Case{300, 400, 1200, 1800, "portrait"}, Case{400, 300, 1800, 1200, "landscape"}, Case{50, 50, 1200, 1800, "portrait"}}) {
        const auto result = render(jpeg(testing::solidImage(c.width, c.height, red)));
        const std::map<std::string, std::string> expected{
            {"X-Zephrin-PWG-Width", std::to_string(c.pageWidth)},
            {"X-Zephrin-PWG-Height", std::to_string(c.pageHeight)},
            {"X-Zephrin-PWG-Bytes-Per-Line", std::to_string(c.pageWidth * 3)},
            {"X-Zephrin-PWG-DPI", "300"},
            {"X-Zephrin-PWG-Color-Space", "sRGB"},
            {"X-Zephrin-PWG-Media-Type", "photographic-glossy"},
            {"X-Zephrin-PWG-Orientation", c.orientation},
            {"X-Zephrin-PWG-Paper-Size", "fourBySix"},
            {"X-Zephrin-PWG-Scaling", "fill"},
        };
        EXPECT_EQ(result.headers, expected);
        const auto raster = testing::decodeRaster(result.data.bytes());
        EXPECT_EQ(raster.header.cupsWidth, unsigned(c.pageWidth));
        EXPECT_EQ(raster.header.cupsHeight, unsigned(c.pageHeight));
        EXPECT_EQ(raster.header.HWResolution[0], 300u);
        EXPECT_EQ(raster.header.cupsColorSpace, CUPS_CSPACE_SRGB);
        EXPECT_STREQ(raster.header.MediaType, "photographic-glossy");
        EXPECT_STREQ(raster.header.OutputType, "Photo");
        EXPECT_FALSE(raster.hasSecondPage);
        // Filled edge to edge.
        EXPECT_TRUE(near(raster.pixel(0, 0), red));
        EXPECT_TRUE(near(raster.pixel(c.pageWidth - 1, c.pageHeight - 1), red));
    }
}

TEST_F(PWGRasterRenderPluginTest, ScalingFillsFitsOrStretchesIntoThePage) {
    // A square whose left quarter is green and the rest blue, on a 288 x 432 page (fourBySix at 72 dpi).
    const auto image = testing::withRectangle(testing::solidImage(100, 100, blue), 0, 0, 25, 100, green);
    struct Probe { unsigned x, y; RGB fill, fit, stretch; };
    const std::vector<Probe> probes{
        // fill draws 432 x 432 from x = -72: green ends at x = 36; fit draws 288 x 288 from y = 72; stretch 288 x 432.
        {20, 216, green, green, green},
        {50, 216, blue, green, green},
        {144, 20, blue, white, blue},
        {144, 420, blue, white, blue},
    };
    for (const char* scaling : {"fill", "fit", "stretch"}) {
        const auto result = render(testing::encodedImage(image, ".png"), {{"x-zephrin-dpi", "72"}, {"x-zephrin-scaling", scaling}}, "image/png");
        EXPECT_EQ(result.headers.at("X-Zephrin-PWG-Scaling"), scaling);
        const auto raster = testing::decodeRaster(result.data.bytes());
        ASSERT_EQ(raster.header.cupsWidth, 288u);
        for (const Probe& p : probes) {
            const RGB expected = std::string(scaling) == "fill" ? p.fill : std::string(scaling) == "fit" ? p.fit : p.stretch;
            EXPECT_TRUE(near(raster.pixel(p.x, p.y), expected, 40)) << scaling << " at " << p.x << "," << p.y;
        }
    }
}

TEST_F(PWGRasterRenderPluginTest, MarginsStayWhiteAroundTheImage) {
    // 254 dpi: one millimetre is ten pixels; fourBySix portrait is 1016 x 1524.
    const auto result = render(jpeg(testing::solidImage(300, 400, red)),
                               {{"x-zephrin-dpi", "254"}, {"x-zephrin-margin-top-mm", "5"}, {"x-zephrin-margin-right-mm", "10"},
                                {"x-zephrin-margin-bottom-mm", "15"}, {"x-zephrin-margin-left-mm", "20"}});
    const auto raster = testing::decodeRaster(result.data.bytes());
    ASSERT_EQ(raster.header.cupsWidth, 1016u);
    struct Probe { unsigned x, y; RGB colour; };
    for (const Probe p : {Probe{199, 700, white}, Probe{201, 700, red}, Probe{1016 - 101, 700, red}, Probe{1016 - 99, 700, white},
                          Probe{500, 49, white}, Probe{500, 51, red}, Probe{500, 1524 - 151, red}, Probe{500, 1524 - 149, white}})
        EXPECT_TRUE(near(raster.pixel(p.x, p.y), p.colour)) << p.x << "," << p.y;
}

TEST_F(PWGRasterRenderPluginTest, AStoredOrientationIsAppliedBeforeLayout) {
    // Upright the photo is portrait, red on top and blue below; it is stored turned a quarter to the left
    // with EXIF orientation 6, which says to turn it a quarter to the right for display.
    const auto upright = testing::withRectangle(testing::solidImage(300, 400, blue), 0, 0, 300, 200, red);
    auto stored = upright.rot(VIPS_ANGLE_D270);
    stored.set("orientation", 6);
    ASSERT_EQ(stored.width(), 400);
    // A CMYK file with its own profile takes another road through the decoder; it turns the same way.
    // Its colours are those of the profile's gamut.
    const auto throughProfile = [](const vips::VImage& image) {
        return image.icc_transform("/usr/share/color/icc/ghostscript/default_cmyk.icc", vips::VImage::option()->set("input_profile", "srgb"));
    };
    const auto inGamut = [&](RGB colour) {
        const auto point = throughProfile(testing::solidImage(1, 1, colour))
                               .icc_transform("srgb", vips::VImage::option()->set("embedded", true))
                               .getpoint(0, 0);
        return RGB{int(point[0]), int(point[1]), int(point[2])};
    };
    auto storedCMYK = throughProfile(stored);
    storedCMYK.set("orientation", 6);
    struct Case { const char* name; std::string body; RGB top; RGB bottom; };
    for (const Case& c : {Case{"sRGB", jpeg(stored), red, blue}, Case{"CMYK", jpeg(storedCMYK), inGamut(red), inGamut(blue)}}) {
        SCOPED_TRACE(c.name);
        const auto result = render(c.body, {{"x-zephrin-dpi", "72"}});
        EXPECT_EQ(result.headers.at("X-Zephrin-PWG-Orientation"), "portrait");
        const auto raster = testing::decodeRaster(result.data.bytes());
        ASSERT_EQ(raster.header.cupsWidth, 288u);
        ASSERT_EQ(raster.header.cupsHeight, 432u);
        EXPECT_TRUE(near(raster.pixel(144, 40), c.top));
        EXPECT_TRUE(near(raster.pixel(144, 390), c.bottom));
        EXPECT_TRUE(near(raster.pixel(10, 100), c.top));
        EXPECT_TRUE(near(raster.pixel(278, 100), c.top));
    }
}

TEST_F(PWGRasterRenderPluginTest, AnEmbeddedWideGamutProfileIsConvertedToSRGB) {
    // The same green in Display P3 numbers: about (90, 197, 58) without colour management.
    const auto srgb = testing::solidImage(64, 64, {0, 200, 0});
    const auto p3 = srgb.icc_transform("p3", vips::VImage::option()->set("input_profile", "srgb"));
    ASSERT_NE(p3.get_typeof(VIPS_META_ICC_NAME), 0u);
    ASSERT_FALSE(near(RGB{int(p3.getpoint(1, 1)[0]), int(p3.getpoint(1, 1)[1]), int(p3.getpoint(1, 1)[2])}, {0, 200, 0}, 20));
    for (const auto& [body, contentType] : {std::pair{jpeg(p3), "image/jpeg"}, std::pair{testing::encodedImage(p3, ".png"), "image/png"}}) {
        const auto raster = testing::decodeRaster(render(body, {{"x-zephrin-dpi", "72"}}, contentType).data.bytes());
        EXPECT_TRUE(near(raster.pixel(144, 216), {0, 200, 0}, 10)) << contentType;
    }
}

TEST_F(PWGRasterRenderPluginTest, GreyTransparentDeepAndCMYKImagesComeOutAsOpaqueSRGB) {
    const auto grey = testing::solidImage(40, 40, {128, 128, 128}).colourspace(VIPS_INTERPRETATION_B_W);
    ASSERT_EQ(grey.bands(), 1);
    const auto transparent = testing::solidImage(40, 40, red).bandjoin_const({0.0});
    const auto deep = testing::solidImage(40, 40, blue).colourspace(VIPS_INTERPRETATION_RGB16);
    constexpr RGB slate{60, 120, 180};
    const auto cmyk = testing::solidImage(40, 40, slate).colourspace(VIPS_INTERPRETATION_CMYK);
    ASSERT_EQ(cmyk.bands(), 4);
    struct Case { const char* name; std::string body; RGB expected; int tolerance; };
    for (const Case& c : {Case{"grey png", testing::encodedImage(grey, ".png"), {128, 128, 128}, 12},
                          Case{"transparent png", testing::encodedImage(transparent, ".png"), white, 12},
                          Case{"16-bit png", testing::encodedImage(deep, ".png"), blue, 12}, Case{"grey jpeg", jpeg(grey), {128, 128, 128}, 12},
                          Case{"cmyk jpeg", jpeg(cmyk), slate, 20}}) {
        const auto raster = testing::decodeRaster(render(c.body, {{"x-zephrin-dpi", "72"}}, "application/octet-stream").data.bytes());
        EXPECT_EQ(raster.header.cupsBitsPerPixel, 24u) << c.name;
        EXPECT_TRUE(near(raster.pixel(144, 216), c.expected, c.tolerance)) << c.name;
    }
}

TEST_F(PWGRasterRenderPluginTest, ACMYKJPEGIsConvertedThroughItsOwnProfile) {
    // Separated with a CMYK profile other than libvips's built-in one, which the file carries.
    constexpr const char* separationProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    for (const RGB colour : {RGB{60, 120, 180}, RGB{200, 170, 120}, RGB{90, 160, 90}}) {
        const auto cmyk = testing::solidImage(600, 400, colour)
                              .icc_transform(separationProfile, vips::VImage::option()->set("input_profile", "srgb"));
        ASSERT_EQ(cmyk.interpretation(), VIPS_INTERPRETATION_CMYK);
        const std::string body = jpeg(cmyk);
        const auto decoded = vips::VImage::new_from_buffer(body.data(), body.size(), "");
        const auto expected = decoded.icc_transform("srgb", vips::VImage::option()->set("embedded", true)).getpoint(300, 200);
        // 72 dpi: the page is smaller than the image, so the decoder shrinks it while it loads.
        const auto raster = testing::decodeRaster(render(body, {{"x-zephrin-dpi", "72"}}).data.bytes());
        EXPECT_TRUE(near(raster.pixel(144, 216), {int(expected[0]), int(expected[1]), int(expected[2])}, 3))
            << colour[0] << "," << colour[1] << "," << colour[2];
    }
}

TEST_F(PWGRasterRenderPluginTest, RequestChecksComeFirstAndInOrder) {
    const std::string image = jpeg(testing::solidImage(8, 8, red));
    const auto run = [&](Headers headers, std::string body) -> std::optional<Code> {
        try {
            PWGRasterRenderPlugin().render(PWGRasterRenderRequest(headers, std::move(body)), token);
            return std::nullopt;
        } catch (const PWGRasterRenderError& error) {
            return error.code();
        }
    };
    struct Case { Headers headers; std::string body; std::optional<Code> expected; };
    const std::vector<Case> cases{
        {{{"content-type", "image/jpeg"}}, image, Code::unauthorized},
        {{{"x-zephrin-bridge-token", "other"}, {"content-type", "image/jpeg"}}, image, Code::unauthorized},
        {{{"x-zephrin-bridge-token", std::string(token) + "x"}, {"content-type", "image/jpeg"}}, image, Code::unauthorized},
        {{{"x-zephrin-bridge-token", std::string(" ") + token + "\n"}, {"content-type", "image/jpeg"}}, image, std::nullopt},
        // An empty body is reported before the content type is looked at.
        {{{"x-zephrin-bridge-token", token}}, "", Code::emptyBody},
        {{{"x-zephrin-bridge-token", token}}, image, Code::unsupportedContentType},
        {{{"x-zephrin-bridge-token", token}, {"content-type", "image/heic"}}, image, Code::unsupportedContentType},
        {{{"x-zephrin-bridge-token", token}, {"content-type", "text/plain; image/jpeg"}}, image, Code::unsupportedContentType},
        {{{"x-zephrin-bridge-token", token}, {"content-type", " image/jpeg; q=1"}}, image, std::nullopt},
        {{{"X-ZEPHRIN-BRIDGE-TOKEN", token}, {"Content-Type", "IMAGE/PNG"}}, image, std::nullopt},
        {{{"x-zephrin-bridge-token", token}, {"content-type", "application/octet-stream"}}, image, std::nullopt},
        // Render headers are read only after the request passed its checks.
        {{{"x-zephrin-paper-size", "b5"}}, image, Code::unauthorized},
        {{{"x-zephrin-bridge-token", token}, {"content-type", "image/jpeg"}, {"x-zephrin-paper-size", "b5"}}, image, Code::invalidPaperSize},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.headers, c.body), c.expected) << c.headers.size() << " " << c.body.size();
}

TEST_F(PWGRasterRenderPluginTest, TheBodyLimitIsSixtyFourMebibytes) {
    // A body of exactly the limit passes the size check and is then found to be no image.
    std::string body(static_cast<std::size_t>(PWGRasterRenderPlugin::maxRequestBytes), 'x');
    EXPECT_EQ(failure(body), Code::invalidImageData);
    body.push_back('x');
    EXPECT_EQ(failure(body), Code::requestTooLarge);
}

TEST_F(PWGRasterRenderPluginTest, BadImagesAreRefusedBeforeTheyAreDecoded) {
    const auto image = testing::solidImage(64, 48, red);
    const std::string whole = jpeg(image);
    const auto png = [&](bool interlace) {
        return testing::encodedImage(image, ".png", vips::VImage::option()->set("interlace", interlace));
    };
    const auto progressive = testing::encodedImage(image, ".jpg", vips::VImage::option()->set("interlace", true));
    struct Case { const char* name; std::string body; std::optional<Code> expected; };
    const std::vector<Case> cases{
        {"text", "this is not an image", Code::invalidImageData},
        {"zeros", std::string(4096, '\0'), Code::invalidImageData},
        {"gif", testing::encodedImage(image, ".gif"), Code::invalidImageData},
        {"tiff", testing::encodedImage(image, ".tif"), Code::invalidImageData},
        {"truncated header", whole.substr(0, 40), Code::undecodableImage},
        // Small files whose headers declare more than 16384 x 16384 pixels.
        {"huge png", testing::withDeclaredSize(png(false), 16385, 16385), Code::undecodableImage},
        {"huge jpeg", testing::withDeclaredSize(whole, 30000, 10000), Code::undecodableImage},
        // Interlaced images are held whole while they decode: over 40 million pixels they are refused.
        {"interlaced png", testing::withDeclaredSize(png(true), 8000, 5001), Code::undecodableImage},
        {"progressive jpeg", testing::withDeclaredSize(progressive, 8000, 5001), Code::undecodableImage},
        {"small interlaced png", png(true), std::nullopt},
        {"small progressive jpeg", progressive, std::nullopt},
        // A PNG row reaches the scaler whole, so a very wide one is held many times over while it shrinks.
        {"png rows over 16384 pixels", testing::encodedImage(testing::solidImage(16385, 2, red), ".png"), Code::undecodableImage},
        {"png rows of 16384 pixels", testing::encodedImage(testing::solidImage(16384, 2, red), ".png"), std::nullopt},
        {"jpeg rows over 16384 pixels", jpeg(testing::solidImage(16385, 2, red)), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.body), c.expected) << c.name;
}

TEST_F(PWGRasterRenderPluginTest, ALargeImageThatStreamsIsDecoded) {
    // 41 million pixels, more than an interlaced image may have, in a PNG that decodes row by row.
    const auto large = testing::encodedImage(testing::solidImage(6400, 6400, {0, 0, 0}).colourspace(VIPS_INTERPRETATION_B_W), ".png",
                                             vips::VImage::option()->set("bitdepth", 1)->set("compression", 1));
    const auto raster = testing::decodeRaster(render(large, {{"x-zephrin-dpi", "72"}}, "image/png").data.bytes());
    EXPECT_TRUE(near(raster.pixel(144, 216), {0, 0, 0}));
}

TEST_F(PWGRasterRenderPluginTest, PageErrorsAreReportedWithTheirValues) {
    const std::string image = jpeg(testing::solidImage(30, 40, red));
    try {
        render(image, {{"x-zephrin-paper-size", "a4"}, {"x-zephrin-dpi", "720"}});
        FAIL() << "expected rasterTooLarge";
    } catch (const PWGRasterRenderError& error) {
        EXPECT_EQ(error.errorDescription(), "PWG Raster 输出尺寸过大：5953x8419，请降低 DPI 或缩小纸张。");
    }
    EXPECT_EQ(failure(image, {{"x-zephrin-dpi", "72"}, {"x-zephrin-margin-left-mm", "50"}, {"x-zephrin-margin-right-mm", "50"}}),
              Code::invalidMargin);
}

// Files recorded from the renderer that held the whole page in memory and read its file back: the
// page now goes to the file band by band, and every byte and header must stay as it was.
TEST_F(PWGRasterRenderPluginTest, RendersMatchTheFilesRecordedBeforeBandsByteForByte) {
    struct Case {
        const char* fixture;
        Headers request;
        std::size_t size;
        const char* sha256;
        Headers response;
    };
    const auto describing = [](const char* width, const char* height, const char* dpi, const char* media, const char* orientation,
                               const char* paper, const char* scaling) {
        return Headers{{"X-Zephrin-PWG-Bytes-Per-Line", std::to_string(std::stoi(width) * 3)},
                       {"X-Zephrin-PWG-Color-Space", "sRGB"},
                       {"X-Zephrin-PWG-DPI", dpi},
                       {"X-Zephrin-PWG-Height", height},
                       {"X-Zephrin-PWG-Media-Type", media},
                       {"X-Zephrin-PWG-Orientation", orientation},
                       {"X-Zephrin-PWG-Paper-Size", paper},
                       {"X-Zephrin-PWG-Scaling", scaling},
                       {"X-Zephrin-PWG-Width", width}};
    };
    const std::vector<Case> cases{
        {"golden-photo.jpg", {}, 3985360, "3a927c245881114a71f80de98e5af0af4adc1dc1980a2d1fe7d5e00e54f717f9",
         describing("1800", "1200", "300", "photographic-glossy", "landscape", "fourBySix", "fill")},
        {"golden-photo.jpg",
         {{"x-zephrin-paper-size", "a4"}, {"x-zephrin-dpi", "72"}, {"x-zephrin-scaling", "fit"}, {"x-zephrin-orientation", "portrait"},
          {"x-zephrin-margin-top-mm", "5"}, {"x-zephrin-margin-left-mm", "12.5"}, {"x-zephrin-media-type", "stationery"}},
         656290, "d4b91634bfdecbcc905ca38c3e8bf88e1f47ba3c42df1c0ccd8deedb30dafee7",
         describing("595", "842", "72", "stationery", "portrait", "a4", "fit")},
        {"golden-overlay.png", {{"x-zephrin-paper-size", "fiveInch"}, {"x-zephrin-dpi", "150"}, {"x-zephrin-scaling", "stretch"}}, 851560,
         "5f74379847adc59f376c27021c36b010214393d183bfb1b87a64d8fae17bbdb7",
         describing("750", "525", "150", "photographic-glossy", "landscape", "fiveInch", "stretch")},
        {"golden-photo.jpg", {{"x-zephrin-dpi", "200"}, {"x-zephrin-orientation", "landscape"}}, 2075549,
         "49e2cef1952db71c0a58cd74db25d092dd6618351ad26cd5c5e73622370e75ed",
         describing("1200", "800", "200", "photographic-glossy", "landscape", "fourBySix", "fill")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture + (" " + std::to_string(c.size)));
        std::ifstream file(std::string(ZEPHRIN_TEST_SOURCE_DIR "/Fixtures/") + c.fixture, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(body.empty());
        const PWGRasterRenderResult result =
            render(body, c.request, std::string(c.fixture).ends_with(".png") ? "image/png" : "image/jpeg");
        EXPECT_EQ(result.data.size(), c.size);
        const std::string bytes = result.data.bytes();
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(sha256Hex(bytes), c.sha256);
        EXPECT_EQ(result.headers, c.response);
    }
}

// The route hands the body over where the server holds it: the request reads those bytes, not a copy,
// and keeps them for as long as it or a copy of it lives, whatever became of the caller's own handle.
TEST_F(PWGRasterRenderPluginTest, ABodyReadInPlaceLivesAsLongAsTheRequestOrItsCopies) {
    const std::string image = jpeg(testing::withRectangle(testing::solidImage(40, 30, red), 10, 5, 20, 10, blue));
    const std::string expected = render(image, {{"x-zephrin-dpi", "72"}}).data.bytes();
    auto bytes = std::make_shared<const std::string>(image);
    const Headers headers{{"X-Zephrin-Bridge-Token", token}, {"Content-Type", "image/jpeg"}, {"x-zephrin-dpi", "72"}};
    auto original = std::make_unique<PWGRasterRenderRequest>(headers, std::string_view(*bytes), bytes);
    EXPECT_EQ(original->body.data(), bytes->data());
    bytes.reset();
    const PWGRasterRenderRequest copy = *original;
    original.reset();
    EXPECT_EQ(PWGRasterRenderPlugin().render(copy, token).data.bytes(), expected);
}

TEST_F(PWGRasterRenderPluginTest, TheTemporaryFileIsGoneAfterwardsAndTheFolderIsPrivate) {
    render(jpeg(testing::solidImage(30, 40, red)), {{"x-zephrin-dpi", "72"}});
    ASSERT_TRUE(fs::is_directory(renderFolder()));
    EXPECT_TRUE(fs::is_empty(renderFolder()));
    EXPECT_EQ(fs::status(renderFolder().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // A failure after the folder was made leaves nothing behind either.
    EXPECT_EQ(failure(jpeg(testing::solidImage(30, 40, red)), {{"x-zephrin-dpi", "72"}, {"x-zephrin-margin-top-mm", "100"},
                                                               {"x-zephrin-margin-bottom-mm", "100"}}),
              Code::invalidMargin);
    EXPECT_TRUE(fs::is_empty(renderFolder()));
}

// A render of an A4 page at 600 dpi by plugin, started on another thread, whose helper is stopped
// (SIGSTOP) once it runs: the render's result and the helper's process. Requires: plugin outlives it.
struct StoppedRender {
    std::future<PWGRasterRenderResult> result;
    pid_t helper = -1;
};

StoppedRender renderWithItsHelperStopped(const PWGRasterRenderPlugin& plugin) {
    const Headers headers{{"X-Zephrin-Bridge-Token", token}, {"Content-Type", "image/jpeg"}, {"x-zephrin-paper-size", "a4"},
                          {"x-zephrin-dpi", "600"}};
    const auto request = std::make_shared<const PWGRasterRenderRequest>(headers, jpeg(testing::solidImage(300, 400, red)));
    StoppedRender stopped{std::async(std::launch::async, [&plugin, request] { return plugin.render(*request, token); })};
    const std::optional<pid_t> helper = testing::awaitChildProcess(::getpid(), rasterRenderHelperFileName, 1, std::chrono::seconds(30));
    if (helper && ::kill(*helper, SIGSTOP) == 0) stopped.helper = *helper;
    return stopped;
}

// A helper that outlives the deadline (here one that stopped) is killed and reaped: the render fails,
// and neither a process nor a file is left behind.
TEST_F(PWGRasterRenderPluginTest, AHelperPastTheDeadlineIsKilledAndTheRenderFails) {
    const PWGRasterRenderPlugin plugin(std::chrono::milliseconds(1500));
    StoppedRender stopped = renderWithItsHelperStopped(plugin);
    ASSERT_GT(stopped.helper, 0);
    try {
        stopped.result.get();
        ADD_FAILURE() << "the render succeeded";
    } catch (const PWGRasterRenderError& error) {
        EXPECT_EQ(error.code(), Code::cupsWriteFailed);
        EXPECT_EQ(error.errorDescription(), "the render took longer than 1500 ms");
    }
    EXPECT_TRUE(testing::childProcessesNamed(::getpid(), rasterRenderHelperFileName).empty());
    EXPECT_NE(::kill(stopped.helper, 0), 0);
    EXPECT_TRUE(fs::is_empty(renderFolder()));
}

// This process's descriptors of render files (open, their names gone).
std::vector<int> renderFileDescriptors() {
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.find("/render-") != std::string::npos && target.ends_with(".pwg (deleted)"))
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// A helper whose writes run past the most its page can take is stopped at that size, whatever it
// writes: here the file offset it shares with the service is moved 1 GiB on while it is stopped, so
// its next write lands there. The render fails with the cause, and no file of that size is left.
TEST_F(PWGRasterRenderPluginTest, AHelperWritingPastTheSizeOfItsPageFailsTheRender) {
    const PWGRasterRenderPlugin plugin;
    StoppedRender stopped = renderWithItsHelperStopped(plugin);
    ASSERT_GT(stopped.helper, 0);
    const std::vector<int> files = renderFileDescriptors();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_GE(::lseek(files[0], off_t{1} << 30, SEEK_CUR), off_t{1} << 30);
    ASSERT_EQ(::kill(stopped.helper, SIGCONT), 0);
    try {
        const PWGRasterRenderResult rendered = stopped.result.get();
        ADD_FAILURE() << "the render succeeded with a file of " << rendered.data.size() << " bytes";
    } catch (const PWGRasterRenderError& error) {
        EXPECT_EQ(error.code(), Code::cupsWriteFailed);
        // libcups's words when the refused write was its header, the system's alone for a row.
        EXPECT_NE(error.errorDescription().find("File too large"), std::string::npos) << error.errorDescription();
    }
    EXPECT_TRUE(renderFileDescriptors().empty());
    EXPECT_TRUE(fs::is_empty(renderFolder()));
    EXPECT_TRUE(testing::childProcessesNamed(::getpid(), rasterRenderHelperFileName).empty());
}

TEST_F(PWGRasterRenderPluginTest, AUserFolderThatIsALinkIsRefused) {
    const testing::TemporaryDirectory elsewhere;
    fs::create_directory_symlink(elsewhere.path(), tmp_.path() / ("zephrin-" + std::to_string(::geteuid())));
    EXPECT_THROW(render(jpeg(testing::solidImage(30, 40, red)), {{"x-zephrin-dpi", "72"}}), UserTemporaryDirectoryError);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

} // namespace
} // namespace zephrin

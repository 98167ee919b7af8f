/*
 * Checks the text protocol between the service and its render helper in both directions. A job
 * turned into arguments must parse back unchanged. A reply built from an image size or an error
 * must read back as that size or rethrow that error, and broken text must give an empty result.
 */
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using Code = PWGRasterRenderError::Code;

// The helper reads back exactly the settings the service read, margins to the last bit.
TEST(RasterRenderHelperProtocolTest, TheHelperReadsTheSettingsAndBodySizeItWasGiven) {
    // These margins only compare equal if the encoding keeps every bit of a double, and 63
    // characters is the longest media type the header reader accepts.
    RasterRenderSettings unusual;
    unusual.paperSize = RasterPaperSize::a4;
    unusual.dpi = 720;
    unusual.orientation = RasterOrientation::landscape;
    unusual.scaling = RasterScaling::stretch;
    unusual.marginsMM = {0.1, 100, 1e-300, 33.333333333333336};
    unusual.mediaType = std::string(63, 'm');
    for (const RasterRenderSettings& settings : {RasterRenderSettings{}, unusual}) {
        const RasterRenderHelperJob job{67108864, settings};
        const std::optional<RasterRenderHelperJob> read = rasterRenderHelperJob(rasterRenderHelperArguments(job));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->bodySize, job.bodySize);
        EXPECT_EQ(read->settings, settings);
    }
    // A missing, non-numeric or negative body size, a header name with no value, and an
    // out-of-range DPI must each give no job.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"12x"}, {"-1"}, {"12", "x-zephrin-dpi"}, {"12", "x-zephrin-dpi", "9000"}})
        EXPECT_FALSE(rasterRenderHelperJob(arguments).has_value()) << arguments.size();
}

// Every error comes back as the one the helper met, with its values and description.
TEST(RasterRenderHelperProtocolTest, AnErrorComesBackAsTheHelperMetIt) {
    const std::vector<PWGRasterRenderError> errors{
        PWGRasterRenderError::invalidMargin("边距超过可打印区域"),
        PWGRasterRenderError::rasterTooLarge(5953, 8419),
        PWGRasterRenderError::cupsWriteFailed("Unable to write raster data\nsecond line "),
        PWGRasterRenderError::cupsWriteFailed(""),
        PWGRasterRenderError::invalidImageData(),
        PWGRasterRenderError::undecodableImage(),
        PWGRasterRenderError::bitmapContextFailed(),
    };
    for (const PWGRasterRenderError& error : errors) {
        SCOPED_TRACE(error.errorDescription());
        try {
            // An error reply makes the reader throw, so reaching the next line is a failure.
            imageSizeFromRasterRenderHelperReply(rasterRenderHelperReply(error));
            ADD_FAILURE() << "no error";
        } catch (const PWGRasterRenderError& read) {
            EXPECT_EQ(read, error);
            EXPECT_EQ(read.errorDescription(), error.errorDescription());
        }
    }
    EXPECT_EQ(imageSizeFromRasterRenderHelperReply(rasterRenderHelperReply(RasterImageSize{4032, 3024})), (RasterImageSize{4032, 3024}));
}

TEST(RasterRenderHelperProtocolTest, ABrokenReplyIsNoAnswer) {
    // Each of these must give an empty result rather than an exception: empty text, a reply cut
    // short or lacking its trailing space, an extra field, a failure number the reader refuses,
    // and an unknown first word.
    for (const char* reply : {"", "rendered", "rendered 12 ", "rendered 12 34", "rendered 12 34 5", "failed 16 0 0 ", "failed -1 0 0 ",
                              "failed 3 0 ", "done 1 2 "})
        EXPECT_FALSE(imageSizeFromRasterRenderHelperReply(reply).has_value()) << reply;
}

} // namespace
} // namespace zephrin

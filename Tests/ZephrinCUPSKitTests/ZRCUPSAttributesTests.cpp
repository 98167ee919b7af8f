/*
 * Checks how IPP attributes become JSON. ZRCUPSAttributeMap gives one entry per attribute name,
 * rendered according to its value tag. ZRCUPSGroupAttributeMaps cuts the attributes of one group
 * at separators into one object per printer. Each message is built with libcups calls and owned by
 * an IPPMessage, which frees it with ippDelete.
 */
#include "ZephrinCUPSKit/ZRCUPSAttributes.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zephrin {
namespace {

struct IPPDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IPPMessage = std::unique_ptr<ipp_t, IPPDeleter>;

TEST(ZRCUPSAttributes, ConvertsEachValueTag) {
    IPPMessage answer(ippNew());
    ipp_t* ipp = answer.get();
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, "successful-ok");
    ippAddResolution(ipp, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, 300, 600);
    ippAddResolution(ipp, IPP_TAG_PRINTER, "metric-resolution", IPP_RES_PER_CM, 118, 118);
    ippAddRange(ipp, IPP_TAG_PRINTER, "copies-supported", 1, 99);
    ippAddBoolean(ipp, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", 3);
    ippAddOutOfBand(ipp, IPP_TAG_PRINTER, IPP_TAG_NOVALUE, "printer-alert");
    // Eleven bytes in IPP's dateTime layout; the map renders them as lowercase hex, two digits per
    // byte, without interpreting them.
    const ipp_uchar_t date[11] = {0x07, 0xEA, 12, 13, 14, 5, 9, 0, '+', 1, 0};
    ippAddDate(ipp, IPP_TAG_PRINTER, "printer-current-time", date);
    ipp_t* collection = ippNew();
    ippAddInteger(collection, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
    ippAddCollection(ipp, IPP_TAG_PRINTER, "media-col-default", collection);
    ippDelete(collection);
    const char* reasons[] = {"media-empty-warning", "cover-open"};
    ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", 2, nullptr, reasons);
    // The last byte is not valid UTF-8 on its own; the map re-encodes it as two bytes, so the JSON
    // can still be dumped.
    ippAddOctetString(ipp, IPP_TAG_PRINTER, "printer-firmware-version", "1.0\xE9", 4);
    // A later attribute of the same name replaces the earlier one.
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 1);
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 2);

    const nlohmann::json map = ZRCUPSAttributeMap(ipp);
    EXPECT_EQ(map.at("status-message"), "successful-ok");
    EXPECT_EQ(map.at("printer-resolution-default"), "300x600dpi");
    EXPECT_EQ(map.at("metric-resolution"), "118x118dpcm");
    EXPECT_EQ(map.at("copies-supported"), (nlohmann::json{{"lower", 1}, {"upper", 99}}));
    // A boolean comes back as the integer 1, not as JSON true.
    EXPECT_EQ(map.at("printer-is-accepting-jobs"), 1);
    EXPECT_TRUE(map.at("printer-is-accepting-jobs").is_number_integer());
    EXPECT_EQ(map.at("printer-state"), 3);
    // An out-of-band value is shown by the name of its tag.
    EXPECT_EQ(map.at("printer-alert"), "no-value");
    EXPECT_EQ(map.at("printer-current-time"), "07ea0c0d0e0509002b0100");
    // A collection is shown only as the word collection, without its members.
    EXPECT_EQ(map.at("media-col-default"), "collection");
    EXPECT_EQ(map.at("printer-state-reasons"), (nlohmann::json{"media-empty-warning", "cover-open"}));
    EXPECT_EQ(map.at("printer-firmware-version"), "1.0\xC3\xA9");
    EXPECT_EQ(map.at("copies"), 2);
    // nlohmann's dump throws on invalid UTF-8, so this confirms every string in the map was
    // converted properly.
    EXPECT_NO_THROW((void)map.dump());
}

TEST(ZRCUPSAttributes, OneMapPerPrinterGroup) {
    IPPMessage answer(ippNew());
    ipp_t* ipp = answer.get();
    // The operation-group charset is not a printer attribute, so neither map contains it.
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "First");
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", 3);
    ippAddSeparator(ipp);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Second");
    // Two separators in a row, and the trailing one, add no empty map.
    ippAddSeparator(ipp);
    ippAddSeparator(ipp);

    const std::vector<nlohmann::json> printers = ZRCUPSGroupAttributeMaps(ipp, IPP_TAG_PRINTER);
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0], (nlohmann::json{{"printer-name", "First"}, {"printer-state", 3}}));
    EXPECT_EQ(printers[1], (nlohmann::json{{"printer-name", "Second"}}));
}

} // namespace
} // namespace zephrin

#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/bmp_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class BmpReaderTest : public TempFolderTest {
protected:
    std::string write(const std::vector<uint8_t>& bytes)
    {
        const std::string path = temp_.file("picture.bmp");
        writeFileBytes(path, bytes);
        return path;
    }
    int open(const std::vector<uint8_t>& bytes, ProgressCallback progress = nullptr)
    {
        return reader_.open(write(bytes).c_str(), image_, progress);
    }

    BmpReader reader_;
    PixelImage image_;
};

struct Layout {
    const char* name;
    BmpFixtureOptions options;
};
const Layout kLayouts[] = {
    {"bottom-up", {}},
    {"top-down", {.topDown = true}},
    {"OS/2 core header", {.coreHeader = true}},
    {"bit fields", {.bitFields = true}},
    {"BA signature", {.signatureBa = true}},
};

TEST_F(BmpReaderTest, EveryLayoutAndRowPaddingDecodesToTheSamePixels)
{
    // Widths 1 to 4 give 1, 2, 3 and 0 filler bytes a row.
    for (const Layout& layout : kLayouts) {
        for (const int width : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", width " << width);
            const TestPicture picture = makeGradientPicture(width, 7);
            ASSERT_EQ(open(makeBmp(picture, layout.options)), 1);
            ASSERT_EQ(reader_.decode(), 1);
            EXPECT_EQ(image_.bitsPerPixel(), 24u);
            EXPECT_TRUE(samePicture(pictureOf(image_), picture));
        }
    }
}

TEST_F(BmpReaderTest, FilesItDoesNotDecodeAreRefusedAtOpen)
{
    const TestPicture picture = makeGradientPicture(4, 3);
    const std::vector<uint8_t> good = makeBmp(picture);
    auto patched = [&](auto change) { return patchedCopy(good, change); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"1 bit", makeBmp(picture, {.bitCount = 1})},
        {"4 bits", makeBmp(picture, {.bitCount = 4})},
        {"8 bits", makeBmp(picture, {.bitCount = 8})},
        {"16 bits", makeBmp(picture, {.bitCount = 16})},
        {"32 bits", makeBmp(picture, {.bitCount = 32})},
        {"OS/2 8 bits", makeBmp(picture, {.coreHeader = true, .bitCount = 8})},
        {"run-length 8 bits", makeBmp(picture, {.bitCount = 8, .compression = 1})},
        {"run-length 4 bits", makeBmp(picture, {.bitCount = 4, .compression = 2})},
        {"run-length flag on a 24-bit header", makeBmp(picture, {.compression = 1})},
        {"compression 4", makeBmp(picture, {.compression = 4})},
        {"other signature", patched([](auto& b) { b[1] = 'X'; })},
        {"pixel offset 14", patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14); })},
        {"pixel offset 0", patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 0); })},
        {"pixel offset past the end",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, uint32_t(b.size() + 1)); })},
        {"pixel offset 0xFFFFFFFF",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 0xFFFFFFFF); })},
        {"header block of 11 bytes",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14 + 11); })},
        {"info header block of 19 bytes",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14 + 19); })},
        {"width 0", patched([](auto& b) { putLe32(b, 18, 0); })},
        {"negative width", patched([](auto& b) { putLe32(b, 18, uint32_t(-4)); })},
        {"height 0", patched([](auto& b) { putLe32(b, 22, 0); })},
        // width + 65536 * height turns negative as a signed word.
        {"OS/2 height 32768", makeBmp(makeGradientPicture(2, 32768), {.coreHeader = true})},
        {"shorter than the file header", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.bytes), 0);
        EXPECT_EQ(reader_.decode(), 0) << "a refused file leaves the reader closed";
    }
}

TEST_F(BmpReaderTest, ACoreHeaderBlockOfTwelveBytesIsEnough)
{
    // The smallest block the core layout needs; the info layout needs 20.
    const TestPicture picture = makeGradientPicture(3, 2);
    ASSERT_EQ(open(makeBmp(picture, {.coreHeader = true})), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_TRUE(samePicture(pictureOf(image_), picture));
}

// A file too short for the rows it declares fails before anything is
// allocated, in either row order, with only the final report.
TEST_F(BmpReaderTest, TruncatedPixelDataFailsDecodeAfterAFinalReport)
{
    for (const bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        std::vector<uint8_t> bytes = makeBmp(makeGradientPicture(5, 4), {.topDown = topDown});
        bytes.resize(bytes.size() - 3);
        progressReports().clear();
        ASSERT_EQ(open(bytes, recordProgress), 1);
        EXPECT_EQ(reader_.decode(), 0);
        EXPECT_EQ(image_.width(), 0) << "nothing allocated";
        EXPECT_EQ(progressReports(), expectedProgress({}, 4));
        EXPECT_EQ(reader_.decode(), 0) << "decode ends closed";
    }
}

TEST_F(BmpReaderTest, SizesThePixelImageCannotHoldFailDecodeCleanly)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> coreWidthZero = makeBmp(makeGradientPicture(1, 3), {.coreHeader = true});
    putLe16(coreWidthZero, 18, 0); // passes open: the raw word is 65536 * height
    std::vector<uint8_t> huge = makeBmp(makeGradientPicture(2, 2));
    putLe32(huge, 18, 100000);
    putLe32(huge, 22, 100000);
    std::vector<uint8_t> lowestHeight = makeBmp(makeGradientPicture(2, 2), {.topDown = true});
    putLe32(lowestHeight, 22, 0x80000000u); // -2^31: its absolute value is no int32
    std::vector<uint8_t> widestRow = makeBmp(makeGradientPicture(2, 2));
    putLe32(widestRow, 18, INT32_MAX);
    const Case cases[] = {{"OS/2 width 0", coreWidthZero},
                          {"100000 x 100000", huge},
                          {"height -2^31", lowestHeight},
                          {"width 2^31 - 1", widestRow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(c.bytes), 1);
        EXPECT_EQ(reader_.decode(), 0);
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

TEST_F(BmpReaderTest, ReportsEveryFileRowThenTheLastAgain)
{
    progressReports().clear();
    ASSERT_EQ(open(makeBmp(makeGradientPicture(4, 3)), recordProgress), 1);
    ASSERT_EQ(reader_.decode(), 1);
    // File rows count from the bottom of the picture; the index is the file's.
    EXPECT_EQ(progressReports(), expectedProgress({0, 1, 2}, 3));
}

TEST_F(BmpReaderTest, CloseIsRepeatableAndDecodeNeedsAnOpenReader)
{
    EXPECT_EQ(reader_.decode(), 0);
    ASSERT_EQ(open(makeBmp(makeGradientPicture(2, 2))), 1);
    EXPECT_EQ(reader_.close(), 1);
    EXPECT_EQ(reader_.close(), 1);
    EXPECT_EQ(reader_.decode(), 0);
    EXPECT_EQ(image_.width(), 0) << "nothing was allocated";
}

} // namespace

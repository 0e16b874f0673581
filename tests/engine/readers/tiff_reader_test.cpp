#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/tiff_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <tiffio.h>

namespace {

class TiffReaderTest : public TempFolderTest {
protected:
    std::string path() const { return temp_.file("picture.tif"); }
    int open(ProgressCallback progress = nullptr)
    {
        return reader_.open(path().c_str(), image_, progress);
    }
    // Writes the pages, then opens and decodes the file.
    TestPicture decodePages(const std::vector<TestPicture>& pages, const TiffFixtureOptions& options)
    {
        writeTiff(path(), pages, options);
        if (open() != 1 || reader_.decode() != 1) {
            ADD_FAILURE() << "the file did not decode";
            return {};
        }
        return pictureOf(image_);
    }

    TiffReader reader_;
    PixelImage image_;
};

// libtiff's RGBA reader premultiplies unassociated alpha, rounded.
TestPicture premultipliedArgb(const TestPicture& rgba)
{
    TestPicture argb{rgba.width, rgba.height, 4, {}};
    for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
        const unsigned alpha = rgba.pixels[i + 3];
        argb.pixels.push_back(static_cast<uint8_t>(alpha));
        for (size_t c = 0; c < 3; ++c)
            argb.pixels.push_back(static_cast<uint8_t>((rgba.pixels[i + c] * alpha + 127) / 255));
    }
    return argb;
}

// The same, kept in the file's own order: red, green, blue, alpha.
TestPicture premultipliedRgba(const TestPicture& rgba)
{
    const TestPicture argb = premultipliedArgb(rgba);
    TestPicture stored = argb;
    for (size_t i = 0; i < argb.pixels.size(); i += 4) {
        std::copy_n(argb.pixels.begin() + i + 1, 3, stored.pixels.begin() + i);
        stored.pixels[i + 3] = argb.pixels[i];
    }
    return stored;
}

TEST_F(TiffReaderTest, GrayStaysGrayAlphaComesFirstAndPremultiplied)
{
    const TestPicture gray = makeGradientPicture(17, 9, 1);
    TestPicture bilevel = gray;
    for (uint8_t& level : bilevel.pixels)
        level = level >= 128 ? 255 : 0;
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 13 % 251);
    TestPicture paletteColours{17, 9, 3, {}};
    for (const uint8_t index : gray.pixels)
        paletteColours.pixels.insert(paletteColours.pixels.end(), palette.begin() + 3 * index,
                                     palette.begin() + 3 * index + 3);
    const TestPicture rgba = makeGradientPicture(17, 9, 4);

    struct Case {
        const char* name;
        TestPicture stored;
        TiffFixtureOptions options;
        TestPicture expected;
    };
    const Case cases[] = {
        {"RGB", makeGradientPicture(17, 9), {.kind = TiffKind::rgb}, makeGradientPicture(17, 9)},
        {"RGB with alpha", rgba, {.kind = TiffKind::rgba, .unassociatedAlpha = true},
         premultipliedArgb(rgba)},
        {"RGB with premultiplied alpha", premultipliedRgba(rgba), {.kind = TiffKind::rgba},
         premultipliedArgb(rgba)},
        {"gray", gray, {.kind = TiffKind::gray}, gray},
        {"bilevel", bilevel, {.kind = TiffKind::bilevel}, bilevel},
        {"palette", gray, {.kind = TiffKind::palette, .palette = palette}, paletteColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(samePicture(decodePages({c.stored}, c.options), c.expected));
    }
}

TEST_F(TiffReaderTest, CompressionSchemesLibtiffDecodesGiveTheSamePixels)
{
    const TestPicture picture = makeGradientPicture(23, 19);
    for (const uint16_t scheme :
         {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(testing::Message() << "compression " << scheme);
        EXPECT_TRUE(samePicture(decodePages({picture}, {.compression = scheme}), picture));
    }
}

// The picture is read in bands of whole strips; tall pictures take several
// bands, the last one short. Rows stay in stored order, and the orientation
// is left to the writer.
TEST_F(TiffReaderTest, RowsComeInStoredOrderWithTheOrientationReported)
{
    for (const int height : {11, 150}) {
        const TestPicture picture = makeGradientPicture(6, height);
        for (const uint32_t rowsPerStrip : {1u, 4u, 40u, 150u}) {
            for (const bool bottomUp : {true, false}) {
                SCOPED_TRACE(testing::Message() << height << " rows, " << rowsPerStrip
                                                << " a strip, bottom-up " << bottomUp);
                const TestPicture decoded =
                    decodePages({picture}, {.bottomUp = bottomUp, .rowsPerStrip = rowsPerStrip});
                EXPECT_EQ(reader_.facts().orientation, bottomUp ? 4 : 1);
                if (!bottomUp) {
                    EXPECT_TRUE(samePicture(decoded, picture));
                }
            }
        }
    }
}

TEST_F(TiffReaderTest, OnlyTheFirstPageIsRead)
{
    const TestPicture first = makeGradientPicture(8, 5);
    const TestPicture second = makeGradientPicture(12, 3);
    EXPECT_TRUE(samePicture(decodePages({first, second}, {}), first));
}

TEST_F(TiffReaderTest, PicturesOnePixelHighOrWide)
{
    for (const auto& [width, height] : {std::pair{9, 1}, {1, 9}, {1, 1}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const TestPicture picture = makeGradientPicture(width, height);
        EXPECT_TRUE(samePicture(decodePages({picture}, {}), picture));
    }
}

TEST_F(TiffReaderTest, AnUnknownCompressionSchemeIsRefusedByName)
{
    writeTiff(path(), {makeGradientPicture(8, 8)}, {});
    std::vector<uint8_t> bytes = readFileBytes(path());
    setTiffTag(bytes, TIFFTAG_COMPRESSION, 40000);
    writeFileBytes(path(), bytes);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(reader_.failure(), FailureCause::unsupportedVariant);
    EXPECT_EQ(reader_.failureDetail(), "TIFF compression 40000");
    EXPECT_EQ(image_.width(), 0);
}

TEST_F(TiffReaderTest, OtherFormatsAreRefusedWithoutAMessage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"PNG", makePng(makeGradientPicture(4, 4))},
        {"PCX", makePcx(makeGradientPicture(4, 4))},
        {"Photo CD", makePhotoCd(uniformPhotoCdSamples(0, 1, 2, 3))},
        {"BMP", makeBmp(makeGradientPicture(4, 4))},
        {"TIFF header alone", {'I', 'I', 42, 0, 8, 0, 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path(), c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reader_.decode(), 0);
    }
}

TEST_F(TiffReaderTest, ReportsEveryRowThenTheLastAgain)
{
    writeTiff(path(), {makeGradientPicture(4, 3)}, {});
    progressReports().clear();
    ASSERT_EQ(open(recordProgress), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_EQ(progressReports(), expectedProgress({0, 1, 2}, 3));
}

TEST_F(TiffReaderTest, CloseIsRepeatableAndDecodeNeedsAnOpenReader)
{
    EXPECT_EQ(reader_.decode(), 0);
    writeTiff(path(), {makeGradientPicture(2, 2)}, {});
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(reader_.close(), 1);
    EXPECT_EQ(reader_.close(), 1);
    EXPECT_EQ(reader_.decode(), 0);
}

} // namespace

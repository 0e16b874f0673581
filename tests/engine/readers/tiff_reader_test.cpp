/*
 * Tests the TIFF reader by writing TIFF files into a temporary folder, opening them with the
 * reader, decoding them and comparing the filled PixelImage with the pixels each case expects. The
 * files come from writeTiff for ordinary layouts, writeRawTiff for sample layouts described field
 * by field, and byte patches for a damaged tag. The fixture's open and decode return 1 when they
 * accept and 0 when they refuse. After a refusal, failure() and failureDetail() say why, and
 * facts() gives the orientation and variant name. Two tests run convertImage end to end, to see
 * its warnings and its silence on foreign files.
 */
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/tiff_reader.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstring>

namespace {

// Each test gets one TiffReader and one PixelImage; looping cases reuse both, writing a new file
// at the same path and calling open again before reading facts, failure or pixels.
class TiffReaderTest : public TempFolderTest {
protected:
    // Every case writes to this one name, so each fixture overwrites the last.
    std::string path() const { return temp_.file("picture.tif"); }
    // Returns the reader's status as it is: the tests treat 1 as accepted and 0 as refused, and
    // the progress callback defaults to none.
    int open(ProgressCallback progress = nullptr)
    {
        return reader_.open(path().c_str(), image_, progress);
    }
    // Writes the pages, then opens and decodes the file.
    TestPicture decodePages(const std::vector<TestPicture>& pages, const TiffFixtureOptions& options)
    {
        writeTiff(path(), pages, options);
        // Both steps must return 1; otherwise the failure is recorded and an empty picture comes
        // back, so the caller's comparison still runs and the test keeps going.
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
    // The output is alpha, red, green, blue for each pixel. Each colour is c times alpha over 255,
    // rounded to nearest by adding 127: red 200 under alpha 128 gives (25600 + 127) / 255 = 100,
    // alpha 255 leaves colours as they are and alpha 0 makes them 0.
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
    // Starts as a copy of the ARGB picture so the size matches, then moves each pixel's bytes 1 to
    // 3 down to 0 to 2 and puts its alpha last. The result is what a file with associated alpha
    // stores, and its case expects the same ARGB as the unassociated file.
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
    // Thresholding leaves only 0 and 255, the two levels a one-bit file holds, so the bilevel case
    // can expect an exact round trip.
    for (uint8_t& level : bilevel.pixels)
        level = level >= 128 ? 255 : 0;
    // 256 entries of three bytes each; the formula only makes neighbouring entries differ, so a
    // wrong index shows in the pixels.
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 13 % 251);
    TestPicture paletteColours{17, 9, 3, {}};
    // Each pixel's expected colour is its gray level used as a palette index: level 5 takes
    // palette bytes 15, 16 and 17.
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
    // The alpha cases expect four channels with alpha first; the others expect exactly what was
    // stored.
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
    // All four schemes are lossless, so each must give back the picture exactly.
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
    // Heights 11 and 150 against 1, 4, 40 and 150 rows a strip: 150 rows in strips of 40 store 40,
    // 40, 40 and a short 30, and 11 rows fit in one strip shorter than its nominal 40 or 150.
    for (const int height : {11, 150}) {
        const TestPicture picture = makeGradientPicture(6, height);
        for (const uint32_t rowsPerStrip : {1u, 4u, 40u, 150u}) {
            for (const bool bottomUp : {true, false}) {
                SCOPED_TRACE(testing::Message() << height << " rows, " << rowsPerStrip
                                                << " a strip, bottom-up " << bottomUp);
                const TestPicture decoded =
                    decodePages({picture}, {.bottomUp = bottomUp, .rowsPerStrip = rowsPerStrip});
                // TIFF orientation 4 puts row 0 at the bottom and 1 at the top; the reader reports
                // it and hands the rows over unflipped.
                EXPECT_EQ(reader_.facts().orientation, bottomUp ? 4 : 1);
                // A bottom-up file stores the picture's last row first.
                TestPicture stored = picture;
                // Reversing the rows: stored row 0 is the picture's row height − 1, stored row 1
                // its row height − 2.
                if (bottomUp)
                    for (int y = 0; y < height; ++y)
                        std::copy(picture.row(height - 1 - y), picture.row(height - y), stored.row(y));
                EXPECT_TRUE(samePicture(decoded, stored));
            }
        }
    }
}

TEST_F(TiffReaderTest, OnlyTheFirstPageIsRead)
{
    const TestPicture first = makeGradientPicture(8, 5);
    const TestPicture second = makeGradientPicture(12, 3);
    // The second page has another size, so an exact match with the first also shows none of it was
    // mixed in.
    EXPECT_TRUE(samePicture(decodePages({first, second}, {}), first));
}

TEST_F(TiffReaderTest, PicturesOnePixelHighOrWide)
{
    // 9x1, 1x9 and 1x1 exercise a single row, a single column and a single pixel.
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
    // A valid file's compression tag is patched to a scheme number the reader does not know; the
    // refusal must carry that number in its detail.
    setTiffTag(bytes, TIFFTAG_COMPRESSION, 40000);
    writeFileBytes(path(), bytes);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(reader_.failure(), FailureCause::unsupportedVariant);
    EXPECT_EQ(reader_.failureDetail(), "TIFF compression 40000");
    // Nothing is laid out on refusal: the image stays at width 0.
    EXPECT_EQ(image_.width(), 0);
}

// 12-bit samples packed two to three bytes, the first in the high bits.
std::vector<uint8_t> pack12(const std::vector<uint16_t>& samples)
{
    // Each pair of samples fills three bytes: 0xABC and 0xDEF give 0xAB, 0xCD, 0xEF. With an odd
    // count the last sample takes two bytes, its low nibble followed by four zero bits.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < samples.size(); i += 2) {
        const uint16_t second = i + 1 < samples.size() ? samples[i + 1] : 0;
        bytes.push_back(static_cast<uint8_t>(samples[i] >> 4));
        bytes.push_back(static_cast<uint8_t>((samples[i] & 0x0F) << 4 | second >> 8));
        if (i + 1 < samples.size())
            bytes.push_back(static_cast<uint8_t>(second & 0xFF));
    }
    return bytes;
}

// Wider samples in the machine's order, as libtiff takes them.
template <typename Sample>
std::vector<uint8_t> nativeBytes(const std::vector<Sample>& samples)
{
    // A plain memcpy, so the bytes follow the host's byte order.
    std::vector<uint8_t> bytes(samples.size() * sizeof(Sample));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// CIELab in TIFF is relative to D50; by hand: a neutral L* of 50 (byte
// 128, L* 50.2) is Y = ((50.2 + 16) / 116)^3 = 0.1862, sRGB 119; white is
// white; sRGB's red is L* 54.29, a* 80.81, b* 69.89 under D50.
TEST_F(TiffReaderTest, CieLabIsAdaptedFromItsD50WhiteToSrgb)
{
    // 16-bit samples: L* over 0 to 65535, a* and b* in 256ths.
    const std::vector<uint16_t> wide = {65535, 0, 0, 32896, 0, 0, 0, 0, 0, 35579, 81 * 256, 70 * 256};
    // The same four pixels at 8 and 16 bits; at 16 bits 32896 is 128 times 257, L* 50.2, and 35579
    // is 54.29% of 65535.
    for (const RawTiff& lab :
         {RawTiff{4, 1, PHOTOMETRIC_CIELAB, 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, false,
                  {255, 0, 0, 128, 0, 0, 0, 0, 0, 138, 81, 70}},
          RawTiff{4, 1, PHOTOMETRIC_CIELAB, 16, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, false,
                  nativeBytes(wide)}}) {
        SCOPED_TRACE(testing::Message() << lab.bits << " bits");
        writeRawTiff(path(), lab);
        ASSERT_EQ(open(), 1);
        ASSERT_EQ(reader_.decode(), 1);
        const TestPicture picture = pictureOf(image_);
        // White, the mid gray worked out above, black and red; the tolerance of 3 allows for
        // rounding in the conversion.
        const int expected[4][3] = {{255, 255, 255}, {119, 119, 119}, {0, 0, 0}, {255, 0, 0}};
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(picture.pixel(x, 0)[c], expected[x][c], 3) << "pixel " << x << ", channel " << c;
    }
}

TEST_F(TiffReaderTest, WideSignedAndOddIntegerSamplesAndSixteenBitCmykAreRead)
{
    struct Case {
        const char* name;
        RawTiff tiff;
        TestPicture expected;
        const char* variant;
    };
    // 18 wide, so that tiles of 16 leave a partial column.
    std::vector<uint16_t> gray12;
    TestPicture grayLevels{18, 3, 1, {}};
    // Twelve-bit levels 0, 75, and so on up to 3975, and their 8-bit values rounded to nearest: 75
    // gives (19125 + 2047) / 4095 = 5.
    for (int i = 0; i < 18 * 3; ++i) {
        gray12.push_back(static_cast<uint16_t>(i * 75));
        grayLevels.pixels.push_back(static_cast<uint8_t>((i * 75 * 255 + 2047) / 4095));
    }
    std::vector<uint32_t> rgb32;
    TestPicture rgbLevels{18, 3, 3, {}};
    // Thirty-two-bit levels in steps of 26000000 up to 4186000000, still below 2^32; the product
    // with 255 needs 64 bits, and 26000000 gives (6630000000 + 0x7FFFFFFF) / 0xFFFFFFFF = 2.
    for (int i = 0; i < 18 * 3 * 3; ++i) {
        rgb32.push_back(static_cast<uint32_t>(i) * 26000000u);
        rgbLevels.pixels.push_back(
            static_cast<uint8_t>((uint64_t{static_cast<uint32_t>(i) * 26000000u} * 255 + 0x7FFFFFFF) / 0xFFFFFFFF));
    }
    // Full cyan; half black (light 1 - 32768 / 65535 of 255: 127); cyan and
    // yellow at full, which leave green.
    const std::vector<uint16_t> cmyk = {65535, 0, 0, 0, 0, 0, 0, 32768, 65535, 0, 65535, 0};
    // Signed samples count up from the most negative: it is black, zero
    // mid-gray, the largest white.
    const std::vector<int32_t> signed32 = {INT32_MIN, -1, 0, 1000000000, INT32_MAX};
    const std::vector<int16_t> signed16 = {INT16_MIN, -1, 0, INT16_MAX};
    const std::vector<uint8_t> signedRgb = nativeBytes(std::vector<int16_t>{INT16_MIN, 0, INT16_MAX});
    // Signed values are shifted by half their range before scaling: 0 becomes 2^31, 127.5 of 255,
    // rounded to 128; −1 falls to 127, and 1000000000 gives 187.
    const Case cases[] = {
        {"32-bit signed gray", {5, 1, PHOTOMETRIC_MINISBLACK, 32, 1, SAMPLEFORMAT_INT, 1, false, nativeBytes(signed32)},
         TestPicture{5, 1, 1, {0, 127, 128, 187, 255}}, "32-bit signed gray"},
        {"16-bit signed RGB", {1, 1, PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_INT, 1, false, signedRgb},
         TestPicture{1, 1, 3, {0, 128, 255}}, "16-bit signed colour"},
        {"16-bit signed gray in tiles", {4, 1, PHOTOMETRIC_MINISBLACK, 16, 1, SAMPLEFORMAT_INT, 1, true,
                                         nativeBytes(signed16)},
         TestPicture{4, 1, 1, {0, 127, 128, 255}}, "16-bit signed gray"},
        {"12-bit gray", {18, 3, PHOTOMETRIC_MINISBLACK, 12, 1, 1, 1, false, pack12(gray12)}, grayLevels,
         "12-bit gray"},
        {"12-bit gray in tiles", {18, 3, PHOTOMETRIC_MINISBLACK, 12, 1, 1, 1, true, pack12(gray12)},
         grayLevels, "12-bit gray"},
        {"32-bit RGB", {18, 3, PHOTOMETRIC_RGB, 32, 3, 1, 1, false, nativeBytes(rgb32)}, rgbLevels,
         "32-bit colour"},
        {"32-bit RGB in tiles", {18, 3, PHOTOMETRIC_RGB, 32, 3, 1, 1, true, nativeBytes(rgb32)},
         rgbLevels, "32-bit colour"},
        {"16-bit CMYK", {3, 1, PHOTOMETRIC_SEPARATED, 16, 4, 1, 1, false, nativeBytes(cmyk)},
         TestPicture{3, 1, 3, {0, 255, 255, 127, 127, 127, 0, 255, 0}}, "16-bit CMYK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRawTiff(path(), c.tiff);
        ASSERT_EQ(open(), 1);
        // The variant name is read after open and before decode, so it must be known from the
        // header.
        EXPECT_EQ(reader_.facts().variant, c.variant);
        ASSERT_EQ(reader_.decode(), 1);
        EXPECT_TRUE(samePicture(pictureOf(image_), c.expected));
    }
}

// What is still not read is named in Velmora's words, never libtiff's
// ("Sorry, can not handle ...").
TEST_F(TiffReaderTest, LayoutsStillNotReadAreNamedInOwnWords)
{
    struct Case {
        const char* name;
        RawTiff tiff;
        const char* variant;
    };
    // The sample bytes are zeros of the right count: two pixels of three 16-bit samples make 12
    // bytes, and six 12-bit samples pack into 9.
    const Case cases[] = {
        {"signed, in separate planes",
         {2, 1, PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_INT, PLANARCONFIG_SEPARATE, false, std::vector<uint8_t>(12, 0)},
         "16-bit signed RGB TIFF"},
        {"12-bit RGB in separate planes",
         {2, 1, PHOTOMETRIC_RGB, 12, 3, 1, PLANARCONFIG_SEPARATE, false, std::vector<uint8_t>(9, 0)},
         "12-bit RGB TIFF in separate planes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRawTiff(path(), c.tiff);
        // Refusal comes at open, with the reader's own wording in the detail.
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(reader_.failure(), FailureCause::unsupportedVariant);
        EXPECT_EQ(reader_.failureDetail(), c.variant);
    }
}

// A fax page of a few hundred bytes becomes a JPEG many times its size: the
// conversion says why the original is worth keeping.
TEST_F(TiffReaderTest, ABilevelScanThatGrowsAsAJpegIsWarnedAbout)
{
    // A white 400x300 page with a dashed line every 12 rows from row 20; each line runs in blocks
    // of 7 pixels, one white to two black.
    TestPicture page{400, 300, 1, std::vector<uint8_t>(400 * 300, 255)};
    for (int y = 20; y < 280; y += 12)
        for (int x = 30; x < 370; ++x)
            page.row(y)[x] = (x / 7) % 3 == 0 ? 255 : 0;
    const std::string output = temp_.file("page.jpg");
    // Writes the page with the given options and converts it to a JPEG with the request's
    // defaults. It then deletes the output so the next call starts clean, and returns the
    // warnings.
    const auto warnings = [&](const TiffFixtureOptions& options) {
        writeTiff(path(), {page}, options);
        ConversionRequest request;
        request.sourcePath = path();
        request.destinationPath = output;
        const ConversionReport report = convertImage(request);
        EXPECT_EQ(report.result, kConverted);
        std::remove(output.c_str());
        return report.warnings;
    };
    // CCITT Group 4 bilevel must bring exactly one warning with that phrase; the same page stored
    // as gray must bring none.
    const std::vector<std::string> fax = warnings({.kind = TiffKind::bilevel, .compression = COMPRESSION_CCITTFAX4});
    ASSERT_EQ(fax.size(), 1u);
    EXPECT_NE(fax[0].find("a black-and-white picture grows"), std::string::npos) << fax[0];
    EXPECT_TRUE(warnings({.kind = TiffKind::gray}).empty());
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
        // Each case replaces the file with bytes that are not a readable TIFF: other formats,
        // nothing at all, or an 8-byte little-endian TIFF header whose first directory offset
        // points at the end of the file.
        writeFileBytes(path(), c.bytes);
        // Standard error is captured, so any message printed along the way fails the test; a
        // refused open must stay silent, and decode after it must return 0 too.
        testing::internal::CaptureStderr();
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reader_.decode(), 0);
    }
}

} // namespace

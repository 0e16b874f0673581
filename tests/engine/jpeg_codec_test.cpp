/*
 * Tests JpegCodec's writer and reader against libjpeg-based fixtures. write() takes a path, an
 * image, quality, a colour flag, an optimise flag, smoothing and an optional progress callback,
 * and returns 1 or 0. Reading is two calls, open() and then decode(). A decode() after a refused
 * open() also returns 0. Progress reports from either direction land in the shared `reports`
 * vector, which SetUp empties before every test. Each result is checked against files that libjpeg
 * itself decodes or encodes from the same pixels.
 */
#include "image_fixtures.h"
#include "jpeg_codec.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

namespace {

using ProgressReport = std::tuple<int32_t, int32_t, int32_t, int32_t>;
// Global because recordProgress is passed as a plain function pointer and cannot capture; a test
// that needs only one run's reports clears it between calls.
std::vector<ProgressReport> reports;

// Appends in call order, so the tests can check the whole sequence of reports, including repeats.
void recordProgress(int32_t phase, int32_t percent, int32_t row, int32_t reserved)
{
    reports.emplace_back(phase, percent, row, reserved);
}

class JpegCodecTest : public TempFolderTest {
protected:
    void SetUp() override { reports.clear(); }

    // A PixelImage holding `picture` (1 channel: gray, 3: RGB).
    static void load(PixelImage& image, const TestPicture& picture)
    {
        // Bits per pixel is channels times 8, for example 3 channels give 24, and the last
        // argument 0 asks for no palette. The copy that follows takes exactly
        // picture.pixels.size() bytes into the new buffer.
        ASSERT_TRUE(image.allocate(picture.width, picture.height, picture.channels * 8, 0));
        std::memcpy(image.pixels(), picture.pixels.data(), picture.pixels.size());
    }

    static TestPicture asPicture(const PixelImage& image)
    {
        // Channel count comes back from the depth, for example 24 bits gives 3 and 8 bits gives 1.
        TestPicture picture{image.width(), image.height(), static_cast<int>(image.bitsPerPixel() / 8), {}};
        picture.pixels.assign(image.pixels(), image.pixels() + image.byteSize());
        return picture;
    }
};

TEST_F(JpegCodecTest, WriteChecksQualityAndSmoothingBeforeTouchingTheDestination)
{
    PixelImage image;
    load(image, makeGradientPicture(8, 8));
    struct Case {
        int quality, smoothing, written;
    };
    // Quality outside 1..100 or smoothing outside 0..100 must return 0 and leave no file. Both
    // ends of each range are accepted.
    const Case cases[] = {{0, 10, 0}, {101, 10, 0}, {70, -1, 0}, {70, 101, 0},
                          {1, 0, 1},  {100, 100, 1}, {70, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " smoothing " << c.smoothing);
        const std::string out = temp_.file("out.jpg");
        JpegCodec codec;
        EXPECT_EQ(codec.write(out.c_str(), image, c.quality, 1, 1, c.smoothing, nullptr), c.written);
        // The file exists exactly when write reported success, so a rejected call must fail before
        // it creates anything.
        EXPECT_EQ(std::filesystem::exists(out), c.written == 1);
        // Removed so that the next case's existence check starts with no file.
        std::filesystem::remove(out);
    }
    PixelImage empty;
    JpegCodec codec;
    // An unallocated image and a path into a missing folder both fail without creating the file or
    // the folder.
    EXPECT_EQ(codec.write(temp_.file("empty.jpg").c_str(), empty, 70, 1, 1, 10, nullptr), 0);
    EXPECT_EQ(codec.write(temp_.file("no/such/folder.jpg").c_str(), image, 70, 1, 1, 10, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(temp_.file("empty.jpg")));
    EXPECT_FALSE(std::filesystem::exists(temp_.file("no")));
}

TEST_F(JpegCodecTest, ColourAndGrayRoundTripsStayCloseToTheSource)
{
    for (const int channels : {3, 1}) {
        SCOPED_TRACE(channels);
        const TestPicture source = makeGradientPicture(67, 45, channels);
        PixelImage image;
        load(image, source);
        const std::string out = temp_.file("round.jpg");
        JpegCodec codec;
        // Gray passes colour 0 so the output keeps one channel, and smoothing 0 keeps the pixels
        // unfiltered.
        ASSERT_EQ(codec.write(out.c_str(), image, 95, channels == 3 ? 1 : 0, 1, 0, nullptr), 1);

        const std::vector<uint8_t> bytes = readFileBytes(out);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
                  (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0})); // JFIF APP0 first
        // At quality 95 the average error per sample stays under 3 levels.
        EXPECT_LT(meanAbsoluteDifference(decodeJpegFixture(out), source), 3.0);

        // And our own reader agrees with libjpeg's.
        PixelImage decoded;
        ASSERT_EQ(codec.open(out.c_str(), decoded, nullptr), 1);
        ASSERT_EQ(codec.decode(), 1);
        EXPECT_EQ(decoded.bitsPerPixel(), unsigned(channels * 8));
        EXPECT_EQ(decoded.paletteSize(), 0);
        // Exact equality: the codec's decoder must give the same samples as the libjpeg fixture,
        // not merely close ones.
        EXPECT_EQ(meanAbsoluteDifference(asPicture(decoded), decodeJpegFixture(out)), 0.0);
    }
}

TEST_F(JpegCodecTest, OtherDepthsAreConvertedBeforeEncoding)
{
    // 32-bit: the stored colour counts, the alpha byte is dropped unblended.
    PixelImage argb;
    ASSERT_TRUE(argb.allocate(16, 16, 32, 0));
    // Byte 0 of each 4-byte pixel is the alpha, set to 0. Bytes 1 to 3 hold 200, 100, 50, which
    // the colour case expects back as red, green and blue.
    for (size_t p = 0; p < argb.byteSize(); p += 4) {
        argb.pixels()[p] = 0; // fully transparent
        argb.pixels()[p + 1] = 200;
        argb.pixels()[p + 2] = 100;
        argb.pixels()[p + 3] = 50;
    }
    // Paletted to gray: the luminance of the entries, not the indices.
    PixelImage paletted;
    ASSERT_TRUE(paletted.allocate(16, 16, 8, 2));
    // No index is written, and both expectations name entry 0's colour at pixel (8,8).
    paletted.palette().entries()[0] = PaletteEntry{200, 100, 50, 0, 0};
    paletted.palette().entries()[1] = PaletteEntry{0, 0, 255, 0, 0};

    struct Case {
        const char* name;
        const PixelImage& image;
        int colour;
        std::vector<uint8_t> expected;
    };
    // 124 is the luminance of (200, 100, 50): 0.299*200 + 0.587*100 + 0.114*50 = 124.2, rounded
    // down.
    const Case cases[] = {
        {"argb in colour", argb, 1, {200, 100, 50}},
        {"argb in gray", argb, 0, {124}},
        {"palette in gray", paletted, 0, {124}},
        {"palette in colour", paletted, 1, {200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = temp_.file("converted.jpg");
        JpegCodec codec;
        // Quality 100 with smoothing 0 keeps the centre pixel within the tolerance of 3.
        ASSERT_EQ(codec.write(out.c_str(), c.image, 100, c.colour, 0, 0, nullptr), 1);
        const TestPicture decoded = decodeJpegFixture(out);
        ASSERT_EQ(decoded.channels, int(c.expected.size()));
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(decoded.pixel(8, 8)[k], c.expected[k], 3);
    }
}

TEST_F(JpegCodecTest, OptimisedHuffmanTablesChangeBytesButNotPixels)
{
    PixelImage image;
    load(image, makeGradientPicture(64, 48));
    JpegCodec codec;
    const std::string plain = temp_.file("plain.jpg"), optimised = temp_.file("optimised.jpg");
    ASSERT_EQ(codec.write(plain.c_str(), image, 70, 1, 0, 10, nullptr), 1);
    ASSERT_EQ(codec.write(optimised.c_str(), image, 70, 1, 1, 10, nullptr), 1);
    // Optimised Huffman tables only recode the same coefficients, so the file shrinks while the
    // decoded pixels stay identical.
    EXPECT_LT(readFileBytes(optimised).size(), readFileBytes(plain).size());
    EXPECT_EQ(decodeJpegFixture(plain).pixels, decodeJpegFixture(optimised).pixels);

    const std::string smoothed = temp_.file("smoothed.jpg");
    ASSERT_EQ(codec.write(smoothed.c_str(), image, 70, 1, 0, 100, nullptr), 1);
    // Smoothing 100 filters the input before encoding, so the decoded pixels must differ from the
    // unsmoothed file.
    EXPECT_NE(decodeJpegFixture(plain).pixels, decodeJpegFixture(smoothed).pixels);
}

TEST_F(JpegCodecTest, ProgressCountsRowsThenRepeatsTheLast)
{
    PixelImage image;
    ASSERT_TRUE(image.allocate(1, 1, 24, 0));
    JpegCodec codec;
    const std::string out = temp_.file("one.jpg");
    ASSERT_EQ(codec.write(out.c_str(), image, 70, 1, 1, 10, recordProgress), 1);
    // A one-row picture reports phase 0 at 100% for row 0, and then the same report once more.
    EXPECT_EQ(reports, (std::vector<ProgressReport>{{0, 100, 0, 0}, {0, 100, 0, 0}}));

    load(image, makeGradientPicture(7, 100));
    // Written without a callback, so the reports checked below come only from reading.
    ASSERT_EQ(codec.write(out.c_str(), image, 70, 1, 1, 10, nullptr), 1);
    reports.clear();
    PixelImage decoded;
    ASSERT_EQ(codec.open(out.c_str(), decoded, recordProgress), 1);
    ASSERT_EQ(codec.decode(), 1);
    // 100 rows give 100 reports plus the repeated last one.
    ASSERT_EQ(reports.size(), 101u);
    // Rows in order, each with the share of rows done so far in percent
    // (within one of the exact share, whatever the rounding), and the
    // last one again.
    for (int32_t row = 0; row < 100; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(std::get<0>(reports[row]), 1);
        EXPECT_EQ(std::get<2>(reports[row]), row);
        // Row r has done r+1 of 100 rows, for example row 49 gives about 50%.
        EXPECT_NEAR(std::get<1>(reports[row]), row + 1, 1);
        if (row > 0) {
            EXPECT_GE(std::get<1>(reports[row]), std::get<1>(reports[row - 1]));
        }
    }
    EXPECT_EQ(reports[99], ProgressReport(1, 100, 99, 0));
    EXPECT_EQ(reports.back(), ProgressReport(1, 100, 99, 0));
}

TEST_F(JpegCodecTest, ReaderAcceptsBaselineProgressiveAndTruncatedFiles)
{
    const TestPicture source = makeGradientPicture(400, 300);
    const std::string baseline = temp_.file("baseline.jpg"), progressive = temp_.file("progressive.jpg");
    writeJpegFixture(baseline, source);
    writeJpegFixture(progressive, source, {.quality = 95, .progressive = true});
    std::vector<uint8_t> cut = readFileBytes(baseline);
    // Half the file leaves a valid header with the scan data cut off.
    cut.resize(cut.size() / 2); // well inside the scan data
    const std::string truncated = temp_.file("truncated.jpg");
    writeFileBytes(truncated, cut);

    for (const std::string& path : {baseline, progressive, truncated}) {
        SCOPED_TRACE(path);
        PixelImage image;
        JpegCodec codec;
        ASSERT_EQ(codec.open(path.c_str(), image, nullptr), 1);
        ASSERT_EQ(codec.decode(), 1);
        EXPECT_EQ(image.width(), 400);
        EXPECT_EQ(image.height(), 300); // the full declared height, even when cut short
        EXPECT_EQ(image.bitsPerPixel(), 24u);
        // Pixel values are checked only for the complete files.
        if (path != truncated) {
            EXPECT_NEAR(image.pixels()[0], source.pixels[0], 4); // top-left red, not mirrored
            EXPECT_NEAR(image.pixels()[2], source.pixels[2], 4);
        }
    }
}

// Large enough (5 MiB of luma coefficients) that libjpeg's whole-picture
// arrays go on huge pages, in the progressive reader and in the writer with
// optimised tables: nothing libjpeg computes may change.
TEST_F(JpegCodecTest, LargePicturesCodeAsLibjpegAloneDoes)
{
    const TestPicture source = makeGradientPicture(1800, 1400);
    const std::string progressive = temp_.file("progressive.jpg");
    writeJpegFixture(progressive, source, {.quality = 90, .progressive = true});
    PixelImage image;
    JpegCodec reader;
    ASSERT_EQ(reader.open(progressive.c_str(), image, nullptr), 1);
    ASSERT_EQ(reader.decode(), 1);
    // The codec's progressive decode must match libjpeg's sample for sample.
    EXPECT_EQ(asPicture(image).pixels, decodeJpegFixture(progressive).pixels);

    const std::string written = temp_.file("written.jpg");
    JpegCodec writer;
    ASSERT_EQ(writer.write(written.c_str(), image, 70, 1, 1, 10, nullptr), 1);
    // Byte-for-byte equality with libjpeg at the same quality, smoothing and optimisation.
    EXPECT_EQ(readFileBytes(written),
              encodeJpegFixture(asPicture(image), {.quality = 70, .smoothing = 10, .optimise = true}));
}

TEST_F(JpegCodecTest, ReaderRefusesWhatItCannotRead)
{
    const std::string good = temp_.file("good.jpg");
    writeJpegFixture(good, makeGradientPicture(16, 16), {.quality = 90});

    const std::string damaged = temp_.file("damaged.jpg");
    std::vector<uint8_t> bytes = readFileBytes(good);
    std::fill(bytes.begin() + 2, bytes.end(), 0x00); // FF D8 followed by nothing sensible
    writeFileBytes(damaged, bytes);

    const std::string png = temp_.file("signature.png");
    // A PNG signature, so the file is not a JPEG at all.
    writeFileBytes(png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    const std::string tiny = temp_.file("tiny.jpg");
    // A single byte, too short to hold even a start marker.
    writeFileBytes(tiny, {0xFF});

    // missing.jpg is never created, which covers the case of an open that finds no file.
    for (const std::string& path : {damaged, png, tiny, temp_.file("missing.jpg")}) {
        SCOPED_TRACE(path);
        PixelImage image;
        JpegCodec codec;
        EXPECT_EQ(codec.open(path.c_str(), image, nullptr), 0);
        EXPECT_EQ(codec.decode(), 0); // a refused open leaves nothing to decode
        // A refused open leaves the image unallocated.
        EXPECT_EQ(image.width(), 0);
    }
}

} // namespace

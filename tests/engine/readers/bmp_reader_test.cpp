/*
 * Drives BmpReader through files built in memory by makeBmp, written to a temporary folder and
 * opened by path, then checks the decoded pixels, the facts the reader reports, its failure causes
 * and its progress reports. Each test works out the expected TestPicture without the reader,
 * through palette lookups, channel quantisation or alpha stripping, and compares it with pictureOf
 * of the filled PixelImage through samePicture. One reader and one image serve every case of a
 * loop, so each case opens again before it decodes. Decode is called only after open returned 1,
 * and after a refused open decode returns 0. Salvage is a reader setting that is switched on for
 * one decode and then off again.
 */
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/bmp_reader.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

namespace {

// Every open writes the same file name in the temporary folder, so each case overwrites the bytes
// of the case before it.
class BmpReaderTest : public TempFolderTest {
protected:
    // Returns the path so that a case going through convertImage, rather than the reader, can use
    // the same file.
    std::string write(const std::vector<uint8_t>& bytes)
    {
        const std::string path = temp_.file("picture.bmp");
        writeFileBytes(path, bytes);
        return path;
    }
    // Returns the reader's open result, which is 1 on success. A progress callback given here is
    // the one that later records the decode's row reports.
    int open(const std::vector<uint8_t>& bytes, ProgressCallback progress = nullptr)
    {
        return reader_.open(write(bytes).c_str(), image_, progress);
    }
    // The red, green, blue of a decoded file, whatever target it filled.
    TestPicture decodedColours(const std::vector<uint8_t>& bytes)
    {
        // A failed open or decode adds a test failure and returns an empty picture, whose shape
        // then fails any samePicture check against a real one.
        if (open(bytes) != 1 || reader_.decode() != 1) {
            ADD_FAILURE() << "not decoded: " << reader_.failureDetail();
            return {};
        }
        TestPicture picture = pictureOf(image_);
        // Paletted targets come out of pictureOf as three channels, and 24-bit targets are already
        // red, green and blue.
        if (picture.channels != 4)
            return picture;
        // Four-channel targets hold alpha first (the alpha test reads it at row(0)[0]), so bytes 1
        // to 3 of each pixel are kept. For example, the bytes 255, 9, 9, 9 become 9, 9, 9.
        TestPicture colours{picture.width, picture.height, 3, {}};
        for (size_t i = 0; i < picture.pixels.size(); i += 4)
            colours.pixels.insert(colours.pixels.end(), {picture.pixels[i + 1], picture.pixels[i + 2],
                                                         picture.pixels[i + 3]});
        return colours;
    }

    // Shared by every case in a test; each open replaces what the previous case left in them.
    BmpReader reader_;
    PixelImage image_;
};

// A named set of makeBmp options. Every such set must decode to the same 24-bit picture.
struct Layout {
    const char* name;
    BmpFixtureOptions options;
};
// Empty options give a bottom-up 24-bit file, and each other entry changes one thing: the row
// order, the header form, the compression value or the signature.
const Layout kLayouts[] = {
    {"bottom-up", {}},
    {"top-down", {.topDown = true}},
    {"OS/2 core header", {.coreHeader = true}},
    {"bit fields", {.compression = 3}},
    {"BA signature", {.signatureBa = true}},
};

TEST_F(BmpReaderTest, EveryLayoutAndRowPaddingDecodesToTheSamePixels)
{
    // Widths 1 to 4 give 1, 2, 3 and 0 filler bytes a row.
    for (const Layout& layout : kLayouts) {
        // Width 5 repeats width 1's single byte of padding, but on a 15-byte row.
        for (const int width : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", width " << width);
            const TestPicture picture = makeGradientPicture(width, 7);
            ASSERT_EQ(open(makeBmp(picture, layout.options)), 1);
            ASSERT_EQ(reader_.decode(), 1);
            // Every layout fills a 24-bit target rather than a paletted or 32-bit one.
            EXPECT_EQ(image_.bitsPerPixel(), 24u);
            EXPECT_TRUE(samePicture(pictureOf(image_), picture));
        }
    }
}

// ---- every depth and coding against the 24-bit reading ---------------------

// Index 0 in stretches (skipped by run-length deltas and early ends of line
// and bitmap), runs, alternating pairs and literal runs of odd and even
// length; the width makes every row order and padding show.
TestPicture paletteIndices()
{
    // Nine indices to a row, so every depth needs padding. A 1-bit row takes 2 bytes plus 2 of
    // padding, a 2-bit row 3 plus 1, a 4-bit row 5 plus 3, and an 8-bit row 9 plus 3.
    const std::vector<uint8_t> rows = {
        0, 0, 0, 0, 0, 0, 0, 0,  0,  //
        3, 3, 3, 3, 5, 6, 7, 8,  4,  //
        0, 0, 0, 0, 0, 0, 0, 0,  0,  //
        9, 0, 0, 0, 0, 0, 2, 11, 12, //
        1, 2, 1, 2, 1, 0, 0, 10, 0,  //
    };
    // Width 9, height 5, one channel of indices. The largest index is 12, so a 13-entry table
    // covers every pixel.
    return TestPicture{9, 5, 1, rows};
}

// 16 colours that are neither gray nor 5-bit levels.
std::vector<uint8_t> sixteenColours()
{
    std::vector<uint8_t> colours;
    // Byte arithmetic wraps modulo 256, and each entry is red, green, blue. For k = 3 the entry is
    // 176, 392 - 256 = 136, and 250 - 87 = 163.
    for (int k = 0; k < 16; ++k)
        colours.insert(colours.end(), {uint8_t(k * 53 + 17), uint8_t(k * 97 + 101), uint8_t(250 - k * 29)});
    return colours;
}

// Keeps the first count entries of the sixteen, so tables of 2, 4, 9 or 13 entries share their
// colours with the full table.
std::vector<uint8_t> firstColours(size_t count)
{
    std::vector<uint8_t> colours = sixteenColours();
    colours.resize(3 * count);
    return colours;
}

// Indices beyond the table are black.
TestPicture colouredBy(const TestPicture& indices, const std::vector<uint8_t>& colours)
{
    // Entry `index` of the table supplies red, green and blue. With a 9-entry table (27 bytes),
    // index 10 reads from byte 30, which is past the end, so it gives black.
    TestPicture picture{indices.width, indices.height, 3, {}};
    for (const uint8_t index : indices.pixels) {
        for (size_t c = 0; c < 3; ++c)
            picture.pixels.push_back(3 * index + c < colours.size() ? colours[3 * index + c] : 0);
    }
    return picture;
}

// For count 2, index 11 becomes 1 and index 12 becomes 0. This keeps the picture within what a
// 1-bit (count 2) or 2-bit (count 4) file can hold.
TestPicture withIndicesBelow(TestPicture indices, int count)
{
    for (uint8_t& index : indices.pixels)
        index = static_cast<uint8_t>(index % count);
    return indices;
}

// Alpha goes last, after red, green and blue, in the order the builder takes. The reader's 32-bit
// target puts alpha first instead.
TestPicture withAlpha(const TestPicture& colours, uint8_t alpha)
{
    TestPicture picture{colours.width, colours.height, 4, {}};
    for (size_t i = 0; i < colours.pixels.size(); i += 3)
        picture.pixels.insert(picture.pixels.end(),
                              {colours.pixels[i], colours.pixels[i + 1], colours.pixels[i + 2], alpha});
    return picture;
}

// What a reader must make of samples stored in the top bits of each channel:
// the stored level scaled to 0..255, rounded to nearest.
TestPicture quantised(TestPicture picture, std::array<int, 3> bits)
{
    // Channel i % 3 picks the field width, so for 5-6-5 green keeps 6 bits. For example, red 200
    // at 5 bits: top is 31, the level is 200 >> 3 = 25, and (25 * 255 + 15) / 31 = 6390 / 31 =
    // 206.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const int width = bits[i % 3];
        const unsigned top = (1u << width) - 1;
        const unsigned level = picture.pixels[i] >> (8 - width);
        picture.pixels[i] = static_cast<uint8_t>((level * 255 + top / 2) / top);
    }
    return picture;
}

std::vector<uint8_t> withColourCount(std::vector<uint8_t> bytes, uint32_t count)
{
    // Writes count as a little-endian 32-bit word at kBmpHeaderBlock + 32. The case with a count
    // of 200 uses this to claim more colours than the file holds before its pixels.
    putLe32(bytes, kBmpHeaderBlock + 32, count);
    return bytes;
}

TEST_F(BmpReaderTest, EveryLayoutReadsAsTheTwentyFourBitFileOfItsPicture)
{
    const TestPicture indices = paletteIndices();
    const TestPicture twoColour = withIndicesBelow(indices, 2);
    const std::vector<uint8_t> colours = sixteenColours();
    const TestPicture picture = colouredBy(indices, colours);
    const std::vector<uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
    // Blue, green, red from the low byte up: a reader that ignores the masks swaps red and blue.
    const std::vector<uint32_t> masksRgbx = {0x000000FF, 0x0000FF00, 0x00FF0000};
    // Masks in red, green, blue, alpha order: red in the third byte up, blue in the lowest byte
    // and alpha in the top byte.
    const std::vector<uint32_t> masksArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TestPicture expected; // its colours, worked out without the reader
        const char* variant;
    };
    // A 16-bit file without masks is expected as 5-5-5. An alpha channel of 255 everywhere still
    // gives the "32-bit with alpha" variant. Depths below 8 use indices reduced to fit their
    // table.
    const Case cases[] = {
        {"1 bit", makeBmp(twoColour, {.bitCount = 1, .colours = firstColours(2)}),
         colouredBy(twoColour, colours), "1-bit palette"},
        {"1 bit, OS/2", makeBmp(twoColour, {.coreHeader = true, .bitCount = 1, .colours = firstColours(2)}),
         colouredBy(twoColour, colours), "1-bit palette"},
        {"2 bits", makeBmp(withIndicesBelow(indices, 4), {.bitCount = 2, .colours = firstColours(4)}),
         colouredBy(withIndicesBelow(indices, 4), colours), "2-bit palette"},
        {"4 bits", makeBmp(indices, {.bitCount = 4, .colours = colours}), picture, "4-bit palette"},
        {"4 bits, top-down", makeBmp(indices, {.topDown = true, .bitCount = 4, .colours = colours}),
         picture, "4-bit palette"},
        {"8 bits, 13 colours counted", makeBmp(indices, {.bitCount = 8, .colours = firstColours(13)}),
         picture, "8-bit palette"},
        {"8 bits, top-down", makeBmp(indices, {.topDown = true, .bitCount = 8, .colours = colours}),
         picture, "8-bit palette"},
        {"8 bits, OS/2", makeBmp(indices, {.coreHeader = true, .bitCount = 8, .colours = colours}),
         picture, "8-bit palette"},
        {"8 bits, indices past a 9-colour table are black",
         makeBmp(indices, {.bitCount = 8, .colours = firstColours(9)}),
         colouredBy(indices, firstColours(9)), "8-bit palette"},
        {"8 bits, a count of 200 bounded by the 13 entries before the pixels",
         withColourCount(makeBmp(indices, {.bitCount = 8, .colours = firstColours(13)}), 200),
         picture, "8-bit palette"},
        {"4-bit run-length", makeBmp(indices, {.bitCount = 4, .compression = 2, .colours = colours}),
         picture, "4-bit palette, run-length"},
        {"8-bit run-length", makeBmp(indices, {.bitCount = 8, .compression = 1, .colours = colours}),
         picture, "8-bit palette, run-length"},
        {"16-bit 5-5-5", makeBmp(picture, {.bitCount = 16}), quantised(picture, {5, 5, 5}),
         "16-bit 5-5-5"},
        {"16-bit 5-5-5, top-down", makeBmp(picture, {.topDown = true, .bitCount = 16}),
         quantised(picture, {5, 5, 5}), "16-bit 5-5-5"},
        {"16-bit 5-6-5 bit fields", makeBmp(picture, {.bitCount = 16, .compression = 3, .masks = masks565}),
         quantised(picture, {5, 6, 5}), "16-bit 5-6-5"},
        {"16-bit 5-6-5 in a V4 header",
         makeBmp(picture, {.bitCount = 16, .compression = 3, .headerSize = 108, .masks = masks565}),
         quantised(picture, {5, 6, 5}), "16-bit 5-6-5"},
        {"24 bits", makeBmp(picture), picture, "24-bit"},
        {"24 bits, top-down", makeBmp(picture, {.topDown = true}), picture, "24-bit"},
        {"32 bits", makeBmp(picture, {.bitCount = 32}), picture, "32-bit"},
        {"32 bits, top-down", makeBmp(picture, {.topDown = true, .bitCount = 32}), picture, "32-bit"},
        {"32-bit bit fields after the header",
         makeBmp(picture, {.bitCount = 32, .compression = 3, .masks = masksRgbx}), picture, "32-bit"},
        {"32-bit bit fields, V4 header",
         makeBmp(picture, {.bitCount = 32, .compression = 3, .headerSize = 108, .masks = masksRgbx}),
         picture, "32-bit"},
        {"32-bit bit fields, V5 header, top-down",
         makeBmp(picture, {.topDown = true, .bitCount = 32, .compression = 3, .headerSize = 124,
                           .masks = masksRgbx}),
         picture, "32-bit"},
        {"32-bit opaque alpha, V5 header",
         makeBmp(withAlpha(picture, 255),
                 {.bitCount = 32, .compression = 3, .headerSize = 124, .masks = masksArgb}),
         picture, "32-bit with alpha"},
        {"32-bit alpha bit fields (compression 6)",
         makeBmp(withAlpha(picture, 255), {.bitCount = 32, .compression = 6}), picture,
         "32-bit with alpha"},
    };
    // Every picture here is opaque and none is gray, so alpha and gray stay false whatever the
    // depth.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(samePicture(decodedColours(c.bytes), c.expected));
        EXPECT_EQ(reader_.facts().variant, c.variant);
        EXPECT_FALSE(reader_.facts().alpha) << "every pixel is opaque";
        EXPECT_FALSE(reader_.facts().gray);
    }
}

TEST_F(BmpReaderTest, APaletteOfGraysIsGray)
{
    // A 1-bit table of black and white is enough for gray to be set. It is read right after open,
    // with no decode.
    ASSERT_EQ(open(makeBmp(withIndicesBelow(paletteIndices(), 2),
                           {.bitCount = 1, .colours = {0, 0, 0, 255, 255, 255}})),
              1);
    EXPECT_TRUE(reader_.facts().gray);
}

// ---- transparency ------------------------------------------------------

constexpr uint8_t kGray = 9;
// Half alpha over the gray block. The expected result comes from rounding to nearest, as worked
// out below.
constexpr uint8_t kHalf = 128;
// Over white, rounded to nearest: (9 * 128 + 255 * 127 + 127) / 255; 131
// when truncated, 5 over black.
constexpr uint8_t kGrayHalfOverWhite = 132;

// Left half opaque, right half at `rightAlpha`: two flat 8 x 8 blocks that
// a gray JPEG of quality 100 keeps exactly.
std::vector<uint8_t> grayV5WithAlpha(uint8_t leftAlpha, uint8_t rightAlpha)
{
    // A 16 x 8 picture, red, green, blue and alpha to a pixel, in which every colour channel is
    // kGray.
    TestPicture picture{16, 8, 4, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            picture.pixels.insert(picture.pixels.end(), {kGray, kGray, kGray, x < 8 ? leftAlpha : rightAlpha});
    // A 124-byte header with compression 3 and an alpha mask in the top byte.
    return makeBmp(picture, {.bitCount = 32, .compression = 3, .headerSize = 124,
                             .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}});
}

TEST_F(BmpReaderTest, AlphaCountsOnlyWhenSomePixelIsNeitherOpaqueNorAllZero)
{
    struct Case {
        const char* name;
        uint8_t left, right;
        bool alpha;
    };
    // An alpha of 0 on every pixel counts as no alpha, just like 255 everywhere. A block at 0 next
    // to an opaque block does count.
    const Case cases[] = {
        {"half transparent", 255, kHalf, true},
        {"zero everywhere", 0, 0, false},
        {"opaque everywhere", 255, 255, false},
        {"fully transparent half", 255, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(grayV5WithAlpha(c.left, c.right)), 1);
        // Asked before decode. The plain 24-bit file in the progress test answers true.
        EXPECT_FALSE(reader_.rowsFinalInOrder()) << "alpha is known only at the end";
        ASSERT_EQ(reader_.decode(), 1);
        // The target keeps 32 bits even when facts report no alpha.
        EXPECT_EQ(image_.bitsPerPixel(), 32u);
        EXPECT_EQ(reader_.facts().alpha, c.alpha);
        EXPECT_EQ(image_.row(0)[0], c.left) << "alpha comes first";
        // Byte 1 is red, which is kGray.
        EXPECT_EQ(image_.row(0)[1], kGray);
    }
}

TEST_F(BmpReaderTest, HalfTransparentPixelsConvertOverWhiteAndZeroAlphaAsOpaque)
{
    struct Case {
        const char* name;
        uint8_t left, right;
        uint8_t expectedLeft, expectedRight;
    };
    const Case cases[] = {
        {"half transparent", 255, kHalf, kGray, kGrayHalfOverWhite},
        {"alpha zero everywhere", 0, 0, kGray, kGray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRequest request;
        request.sourcePath = write(grayV5WithAlpha(c.left, c.right));
        request.destinationPath = temp_.file("out.jpg");
        // Quality 100, no smoothing and gray output keep each flat 8 x 8 block exact, so a sample
        // read back shows the blended value itself.
        request.quality = 100;
        request.smoothing = 0;
        request.grayscale = true;
        // Over white, alpha 128 gives kGrayHalfOverWhite. Alpha 0 everywhere is read as opaque, so
        // both blocks stay kGray.
        request.background = {255, 255, 255};
        const ConversionReport report = convertImage(request);
        ASSERT_EQ(report.result, kConverted) << report.detail;
        const TestPicture out = decodeJpegFixture(request.destinationPath);
        ASSERT_EQ(out.channels, 1);
        // (3, 4) lies inside the left block and (12, 4) inside the right one, clear of the edge at
        // x = 8.
        EXPECT_EQ(out.pixel(3, 4)[0], c.expectedLeft);
        EXPECT_EQ(out.pixel(12, 4)[0], c.expectedRight);
        // The output is removed so that the next case cannot read this case's file.
        std::remove(request.destinationPath.c_str());
    }
}

// ---- damage and refusals -----------------------------------------------

TEST_F(BmpReaderTest, RunLengthDataCutShortFailsOrWithSalvageKeepsWhatDecoded)
{
    const TestPicture indices = paletteIndices();
    const std::vector<uint8_t> colours = sixteenColours();
    // Compression 1 pairs with 8 bits and compression 2 with 4 bits.
    for (const uint32_t compression : {1u, 2u}) {
        SCOPED_TRACE(compression == 1 ? "8 bits" : "4 bits");
        std::vector<uint8_t> bytes = makeBmp(
            indices, {.bitCount = uint16_t(compression == 1 ? 8 : 4), .compression = compression,
                      .colours = colours});
        // The end of bitmap and the last row's runs are gone.
        bytes.resize(bytes.size() - 6);

        ASSERT_EQ(open(bytes), 1);
        EXPECT_EQ(reader_.decode(), 0);
        EXPECT_EQ(reader_.failure(), FailureCause::damaged);
        // Without salvage, running short is a damaged file with this detail.
        EXPECT_EQ(reader_.failureDetail(), "data ends early");

        // With salvage the same bytes decode, and the damage moves into facts. It is switched off
        // again because the next pass of the loop expects a failure first.
        reader_.setSalvage(true);
        ASSERT_EQ(open(bytes), 1);
        ASSERT_EQ(reader_.decode(), 1);
        reader_.setSalvage(false);
        EXPECT_TRUE(reader_.facts().damaged);
        EXPECT_EQ(reader_.facts().warnings, std::vector<std::string>{"data ends early"});
        // The bottom rows decoded; the top row is stored last.
        const TestPicture read = pictureOf(image_);
        const TestPicture expected = colouredBy(indices, colours);
        // 27 bytes are nine pixels of three channels. Rows 0 and 1 are not compared.
        for (int y = 2; y < 5; ++y)
            EXPECT_TRUE(std::equal(read.row(y), read.row(y) + 27, expected.row(y))) << "row " << y;
    }
}

TEST_F(BmpReaderTest, FilesItDoesNotDecodeAreRefusedAtOpen)
{
    const TestPicture picture = makeGradientPicture(4, 3);
    const TestPicture indices = withIndicesBelow(paletteIndices(), 16);
    const std::vector<uint8_t> good = makeBmp(picture);
    auto patched = [&](auto change) { return patchedCopy(good, change); };
    // A 64-byte header with 3 written at kBmpHeaderBlock + 16 is what the reader names OS/2
    // Huffman coding.
    std::vector<uint8_t> os2Huffman = makeBmp(picture, {.headerSize = 64});
    putLe32(os2Huffman, kBmpHeaderBlock + 16, 3);
    std::vector<uint8_t> sparseRunLength =
        makeBmp(TestPicture{1, 1, 1, {0}}, {.bitCount = 8, .compression = 1});
    putLe32(sparseRunLength, 18, 4096);
    putLe32(sparseRunLength, 22, 4096);
    std::vector<uint8_t> masksCut = makeBmp(picture, {.bitCount = 16, .compression = 3});
    // After a 40-byte info header, this offset leaves room for only two of the three 4-byte masks.
    putLe32(masksCut, kBmpPixelOffsetField, 14 + 40 + 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FailureCause cause;
        const char* detail; // checked when not null
    };
    const FailureCause variant = FailureCause::unsupportedVariant;
    const FailureCause damaged = FailureCause::damaged;
    // A recognised BMP the reader does not decode is unsupportedVariant, and a header at odds with
    // itself or with the file size is damaged. 13 bytes still carry the signature and count as
    // damaged, while an empty file counts as unsupportedFormat. An 11- or 19-byte header block
    // falls one byte short of the 12 the core layout needs or the 20 the info layout needs.
    const Case cases[] = {
        {"64 bits", patched([](auto& b) { putLe16(b, 28, 64); }), variant, "64-bit BMP"},
        {"embedded JPEG", makeBmp(picture, {.compression = 4}), variant, "BMP with embedded JPEG"},
        {"embedded PNG", makeBmp(picture, {.compression = 5}), variant, "BMP with embedded PNG"},
        {"OS/2 Huffman coding", os2Huffman, variant, "OS/2 BMP with Huffman coding"},
        {"compression 11", makeBmp(picture, {.compression = 11}), variant, "BMP compression 11"},
        {"top-down run-length", makeBmp(indices, {.topDown = true, .bitCount = 8, .compression = 1}),
         variant, "top-down run-length BMP"},
        {"4096 x 4096 run-length from 2 bytes", sparseRunLength, variant, nullptr},
        {"run-length flag on a 24-bit header", makeBmp(picture, {.compression = 1}), damaged, nullptr},
        {"8-bit run-length flag on 4 bits", makeBmp(indices, {.bitCount = 4, .compression = 1}),
         damaged, nullptr},
        {"bit fields on 8 bits", makeBmp(indices, {.bitCount = 8, .compression = 3}), damaged, nullptr},
        {"bit fields with a gap",
         makeBmp(picture, {.bitCount = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0x0015}}),
         damaged, "bit fields outside the pixel or with gaps"},
        {"16-bit fields past 16 bits",
         makeBmp(picture, {.bitCount = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0x1F0000}}),
         damaged, "bit fields outside the pixel or with gaps"},
        {"bit fields cut by the pixel offset", masksCut, damaged, "bit fields missing"},
        {"other signature", patched([](auto& b) { b[1] = 'X'; }), FailureCause::unsupportedFormat, nullptr},
        {"pixel offset 14", patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14); }), damaged, nullptr},
        {"pixel offset 0", patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 0); }), damaged, nullptr},
        {"pixel offset past the end",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, uint32_t(b.size() + 1)); }), damaged, nullptr},
        {"pixel offset 0xFFFFFFFF",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 0xFFFFFFFF); }), damaged, nullptr},
        {"header block of 11 bytes",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14 + 11); }), damaged, nullptr},
        {"info header block of 19 bytes",
         patched([](auto& b) { putLe32(b, kBmpPixelOffsetField, 14 + 19); }), damaged, nullptr},
        {"width 0", patched([](auto& b) { putLe32(b, 18, 0); }), damaged, nullptr},
        {"negative width", patched([](auto& b) { putLe32(b, 18, uint32_t(-4)); }), damaged, nullptr},
        {"height 0", patched([](auto& b) { putLe32(b, 22, 0); }), damaged, nullptr},
        // width + 65536 * height turns negative as a signed word.
        {"OS/2 height 32768", makeBmp(makeGradientPicture(2, 32768), {.coreHeader = true}), damaged, nullptr},
        {"shorter than the file header", std::vector<uint8_t>(good.begin(), good.begin() + 13),
         damaged, nullptr},
        {"empty", {}, FailureCause::unsupportedFormat, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fails at open, and the decode that follows must fail too, without a new open.
        EXPECT_EQ(open(c.bytes), 0);
        EXPECT_EQ(reader_.failure(), c.cause);
        if (c.detail != nullptr) {
            EXPECT_EQ(reader_.failureDetail(), c.detail);
        }
        EXPECT_EQ(reader_.decode(), 0) << "a refused file leaves the reader closed";
    }
}

TEST_F(BmpReaderTest, ACoreHeaderBlockOfTwelveBytesIsEnough)
{
    // The smallest block the core layout needs; the info layout needs 20.
    const TestPicture picture = makeGradientPicture(3, 2);
    // The same shortest block that the 11-byte case falls one byte below.
    ASSERT_EQ(open(makeBmp(picture, {.coreHeader = true})), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_TRUE(samePicture(pictureOf(image_), picture));
}

// A file too short for the rows it declares fails before anything is
// allocated, in either row order and at every depth, with only the final report.
TEST_F(BmpReaderTest, TruncatedPixelDataFailsDecodeAfterAFinalReport)
{
    const TestPicture picture = makeGradientPicture(5, 4);
    // A one-channel gradient reduced to indices 0 and 1, for a 1-bit file.
    const TestPicture indices = withIndicesBelow(makeGradientPicture(5, 4, 1), 2);
    for (const bool topDown : {true, false}) {
        for (const std::vector<uint8_t>& file :
             {makeBmp(picture, {.topDown = topDown}),
              makeBmp(indices, {.topDown = topDown, .bitCount = 1, .colours = firstColours(2)}),
              makeBmp(picture, {.topDown = topDown, .bitCount = 16})}) {
            // Byte 28 holds the bit count, the word the 64 bits case patches.
            SCOPED_TRACE(testing::Message() << (topDown ? "top-down " : "bottom-up ") << int(file[28]) << " bits");
            // More than the last row's padding, which writers may leave out.
            std::vector<uint8_t> bytes = file;
            // Rows of 5 pixels carry 1 byte of padding at 24 bits, 3 at 1 bit and 2 at 16 bits, so
            // cutting 4 bytes always reaches pixel data.
            bytes.resize(bytes.size() - 4);
            // The report list is static and shared, so it is cleared before each open.
            progressReports().clear();
            ASSERT_EQ(open(bytes, recordProgress), 1);
            EXPECT_EQ(reader_.decode(), 0);
            EXPECT_EQ(image_.width(), 0) << "nothing allocated";
            // An empty row list means exactly one report is expected: row 3 at 100 percent.
            EXPECT_TRUE(reportsRows(progressReports(), {}, 4));
            EXPECT_EQ(reader_.decode(), 0) << "decode ends closed";
        }
    }
}

// Writers that give every file the 24-bit pixel offset, just past the
// header: the colour table is read whole and the pixels after it, even when
// the file also lacks the last row's padding; other decoders show these
// files in their colours, never black.
TEST_F(BmpReaderTest, AnOffsetIntoTheColourTableAndAMissingLastPaddingAreRead)
{
    const TestPicture indices = paletteIndices(); // 9 wide: 3 bytes of padding a row
    const std::vector<uint8_t> colours = sixteenColours();
    std::vector<uint8_t> bytes = makeBmp(indices, {.bitCount = 8, .colours = colours});
    // 14 + 40 is right after the info header, where the first colour entry starts.
    putLe32(bytes, kBmpPixelOffsetField, 14 + 40);
    // One byte less than the last row's 3 bytes of padding.
    bytes.resize(bytes.size() - 1);
    ASSERT_EQ(open(bytes), 1);
    ASSERT_EQ(reader_.decode(), 1);
    // The colours match the full 16-entry table, which shows the table was read whole despite the
    // offset.
    EXPECT_TRUE(samePicture(pictureOf(image_), colouredBy(indices, colours)));
    EXPECT_EQ(reader_.facts().warnings,
              std::vector<std::string>{"the pixel data offset points into the colour table"});
    // The offset is only a warning; the file is not marked damaged.
    EXPECT_FALSE(reader_.facts().damaged);
}

TEST_F(BmpReaderTest, AVersion5HeadersEmbeddedProfileIsReported)
{
    const TestPicture picture = makeGradientPicture(4, 3);
    const std::vector<uint8_t> profile = makeIccProfile("RGB ");
    std::vector<uint8_t> bytes = makeBmp(picture, {.headerSize = 124});
    // The profile after the pixels, its offset counted from the header's start.
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), profile.begin(), profile.end());
    putLe32(bytes, 14 + 56, 0x4D424544); // "MBED"
    // `at` is counted from the file start, so 14 is taken off to count from the info header.
    putLe32(bytes, 14 + 112, at - 14);
    putLe32(bytes, 14 + 116, static_cast<uint32_t>(profile.size()));
    ASSERT_EQ(open(bytes), 1);
    // The profile is read at open, before any decode.
    EXPECT_EQ(reader_.facts().iccProfile, profile);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_TRUE(samePicture(pictureOf(image_), picture));
    // One that lies past the end is dropped with a warning.
    putLe32(bytes, 14 + 116, static_cast<uint32_t>(profile.size() + 1));
    ASSERT_EQ(open(bytes), 1);
    EXPECT_TRUE(reader_.facts().iccProfile.empty());
    EXPECT_EQ(reader_.facts().warnings.size(), 1u);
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
    // 100000 x 100000 at 24 bits would be 3 * 10^10 bytes.
    putLe32(huge, 18, 100000);
    putLe32(huge, 22, 100000);
    std::vector<uint8_t> lowestHeight = makeBmp(makeGradientPicture(2, 2), {.topDown = true});
    putLe32(lowestHeight, 22, 0x80000000u); // -2^31: its absolute value is no int32
    std::vector<uint8_t> widestRow = makeBmp(makeGradientPicture(2, 2));
    // A row of 2^31 - 1 pixels at 3 bytes each is more than an int32 can count.
    putLe32(widestRow, 18, INT32_MAX);
    const Case cases[] = {{"OS/2 width 0", coreWidthZero},
                          {"100000 x 100000", huge},
                          {"height -2^31", lowestHeight},
                          {"width 2^31 - 1", widestRow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of these passes open; the sizes fail only at decode.
        ASSERT_EQ(open(c.bytes), 1);
        EXPECT_EQ(reader_.decode(), 0);
        // A failed decode leaves no pixel store file behind.
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

TEST_F(BmpReaderTest, ReportsEveryFileRowThenTheLastAgain)
{
    progressReports().clear();
    ASSERT_EQ(open(makeBmp(makeGradientPicture(4, 3)), recordProgress), 1);
    // A plain 24-bit file has final rows in file order, unlike the alpha file.
    EXPECT_TRUE(reader_.rowsFinalInOrder());
    ASSERT_EQ(reader_.decode(), 1);
    // File rows count from the bottom of the picture; the index is the file's.
    EXPECT_TRUE(reportsRows(progressReports(), {0, 1, 2}, 3));
}

} // namespace

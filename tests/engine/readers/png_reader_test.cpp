/*
 * Checks the PNG reader on fixtures built by makePng, makeRawPng and withPngChunk, each written to
 * a temporary file, opened and decoded. decodeStored returns the image bytes as stored. The checks
 * cover gray and 16-bit samples widened or scaled to 8 bits, palettes kept as indices with their
 * PLTE colours, RGBA and gray-alpha stored alpha first, and interlaced files matching plain ones.
 * They also cover gamma correction and the chunks that override gAMA, Exif orientation from eXIf
 * or raw profile texts, warnings, transparency turned into alpha, damaged and oversized files
 * failing without stderr output, and progress reports for each pass.
 */
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/png_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

class PngReaderTest : public TempFolderTest {
protected:
    int open(const std::vector<uint8_t>& bytes, ProgressCallback progress = nullptr)
    {
        // Rewrites one file name on each call, so the reader and image are reused across cases.
        const std::string path = temp_.file("picture.png");
        writeFileBytes(path, bytes);
        return reader_.open(path.c_str(), image_, progress);
    }
    // Opens and decodes; the image's pixels as stored (indices stay indices).
    TestPicture decodeStored(const std::vector<uint8_t>& bytes)
    {
        // The || means decode runs only when open returned 1. On failure an empty picture is
        // returned, so the caller's comparisons fail and the test goes on.
        if (open(bytes) != 1 || reader_.decode() != 1) {
            ADD_FAILURE() << "the file did not decode";
            return {};
        }
        // Channels come from bits per pixel: 32 bits gives 4. The whole buffer of byteSize bytes
        // is copied.
        TestPicture stored{image_.width(), image_.height(),
                           static_cast<int>(image_.bitsPerPixel() / 8), {}};
        stored.pixels.assign(image_.pixels(), image_.pixels() + image_.byteSize());
        return stored;
    }

    PngReader reader_;
    PixelImage image_;
};

// A picture of `channels` samples whose values run through 0 .. limit.
TestPicture makeSamplePicture(int width, int height, int channels, int limit)
{
    TestPicture picture{width, height, channels, {}};
    // The modulo keeps every sample within 0 to limit. With limit 1, for example, i = 1 gives 7 %
    // 2 = 1.
    for (int i = 0; i < width * height * channels; ++i)
        picture.pixels.push_back(static_cast<uint8_t>((i * 7 + i / 5) % (limit + 1)));
    return picture;
}

std::vector<uint8_t> rampPalette(int count)
{
    std::vector<uint8_t> palette;
    // Components wrap modulo 256 for larger k: k = 60 gives a red of 300 - 256 = 44.
    for (int k = 0; k < count; ++k)
        palette.insert(palette.end(), {static_cast<uint8_t>(k * 5), static_cast<uint8_t>(255 - k),
                                       static_cast<uint8_t>(k * 11 + 3)});
    return palette;
}

TEST_F(PngReaderTest, GraySamplesOfEveryDepthAreWidenedTo8Bits)
{
    struct Case {
        int depth;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> expected;
    };
    // Samples are scaled to the 0 to 255 range. At 2 bits, 1 becomes 85. At 4 bits, 5 becomes 5 x
    // 17 = 85.
    const Case cases[] = {
        {1, {0, 1, 1, 0}, {0, 255, 255, 0}},
        {2, {0, 1, 2, 3}, {0, 85, 170, 255}},
        {4, {0, 5, 10, 15}, {0, 85, 170, 255}},
        {8, {0, 77, 200, 255}, {0, 77, 200, 255}},
    };
    for (const Case& c : cases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.depth << " bits, interlaced " << interlaced);
            const TestPicture picture{4, 1, 1, c.samples};
            const TestPicture decoded = decodeStored(
                makePng(picture, {.colourType = 0, .bitDepth = c.depth, .interlaced = interlaced}));
            EXPECT_EQ(image_.bitsPerPixel(), 8u);
            EXPECT_EQ(image_.paletteSize(), 0);
            EXPECT_EQ(decoded.pixels, c.expected);
        }
    }
}

TEST_F(PngReaderTest, SixteenBitFilesReadAsTheir8BitTwins)
{
    // The fixture stores 16-bit samples as value * 257, which scales back
    // to exactly the value.
    for (const auto& [colourType, channels] : {std::pair{0, 1}, {2, 3}, {4, 2}, {6, 4}}) {
        SCOPED_TRACE(testing::Message() << "colour type " << colourType);
        const TestPicture picture = makeSamplePicture(5, 3, channels, 255);
        const TestPicture eightBit = decodeStored(makePng(picture, {.colourType = colourType}));
        const TestPicture sixteenBit =
            decodeStored(makePng(picture, {.colourType = colourType, .bitDepth = 16}));
        EXPECT_TRUE(samePicture(sixteenBit, eightBit));
        // This variant belongs to the last file opened, the 16-bit one.
        EXPECT_EQ(reader_.facts().variant.substr(0, 6), "16-bit");
    }
    // Samples between two 8-bit steps round to the nearer one.
    const std::vector<uint8_t> raw = {0, 0x00, 0x80, 0x7F, 0x7F, 0xFF, 0xFF, 0x01, 0x00};
    const TestPicture rounded = decodeStored(makeRawPng(4, 1, 16, 0, raw));
    EXPECT_EQ(rounded.pixels, (std::vector<uint8_t>{0, 127, 255, 1}));
}

TEST_F(PngReaderTest, PaletteFilesKeepOneIndexPerByteAndThePlteColours)
{
    for (const int depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        // At depth 8 the palette has 200 entries, so paletteSize must follow the PLTE length, not
        // the depth.
        const int count = depth == 8 ? 200 : 1 << depth;
        const TestPicture indices = makeSamplePicture(9, 4, 1, count - 1);
        const std::vector<uint8_t> palette = rampPalette(count);
        const TestPicture decoded =
            decodeStored(makePng(indices, {.colourType = 3, .bitDepth = depth, .palette = palette}));
        EXPECT_EQ(image_.bitsPerPixel(), 8u);
        EXPECT_EQ(image_.paletteSize(), count);
        EXPECT_EQ(paletteOf(image_), palette);
        EXPECT_TRUE(samePicture(decoded, indices));
    }
}

TEST_F(PngReaderTest, IndicesBeyondThePaletteAreCopiedAsStored)
{
    // Whatever an index points at is the conversion's business; the reader
    // copies the three PLTE entries and every index as it is.
    const std::vector<uint8_t> palette = rampPalette(3);
    // Indices 3 and 200 lie past the three palette entries.
    const std::vector<uint8_t> row{0, 0, 1, 2, 3, 200}; // filter byte, then indices
    // Captures stderr so the test can check that nothing is printed.
    testing::internal::CaptureStderr();
    const TestPicture decoded =
        decodeStored(makeRawPng(5, 1, 8, 3, row, {pngChunk("PLTE", palette)}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(image_.paletteSize(), 3);
    EXPECT_EQ(paletteOf(image_), palette);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 200}));
}

TEST_F(PngReaderTest, RgbKeepsItsSamplesAndRgbaPutsAlphaFirst)
{
    const TestPicture rgb = makeGradientPicture(11, 6, 3);
    EXPECT_TRUE(samePicture(decodeStored(makePng(rgb, {.colourType = 2})), rgb));
    EXPECT_EQ(image_.bitsPerPixel(), 24u);

    TestPicture rgba = makeGradientPicture(11, 6, 4);
    rgba.row(2)[3 * 4 + 3] = 0; // fully transparent, colour kept
    TestPicture argb = rgba;
    // Moves alpha from the fourth byte of each pixel to the first and shifts red, green and blue
    // one place up.
    for (size_t i = 0; i < argb.pixels.size(); i += 4) {
        argb.pixels[i] = rgba.pixels[i + 3];
        std::copy_n(rgba.pixels.begin() + i, 3, argb.pixels.begin() + i + 1);
    }
    EXPECT_TRUE(samePicture(decodeStored(makePng(rgba, {.colourType = 6})), argb));
    EXPECT_EQ(image_.bitsPerPixel(), 32u);
}

TEST_F(PngReaderTest, GrayWithAlphaBecomesArgbWithThreeEqualSamples)
{
    const TestPicture grayAlpha = makeSamplePicture(13, 7, 2, 255);
    TestPicture argb{13, 7, 4, {}};
    for (size_t i = 0; i < grayAlpha.pixels.size(); i += 2) {
        const uint8_t gray = grayAlpha.pixels[i];
        // Each gray-alpha pair becomes A, G, G, G.
        argb.pixels.insert(argb.pixels.end(), {grayAlpha.pixels[i + 1], gray, gray, gray});
    }
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(testing::Message() << "interlaced " << interlaced);
        EXPECT_TRUE(samePicture(
            decodeStored(makePng(grayAlpha, {.colourType = 4, .interlaced = interlaced})), argb));
        EXPECT_TRUE(reader_.facts().alpha);
        EXPECT_TRUE(reader_.facts().gray);
    }
}

TEST_F(PngReaderTest, InterlacedFilesDecodeLikePlainOnes)
{
    struct Kind {
        const char* name;
        int colourType, bitDepth, channels, limit;
    };
    const Kind kinds[] = {
        {"gray 1 bit", 0, 1, 1, 1},     {"gray 8 bits", 0, 8, 1, 255},
        {"palette 4 bits", 3, 4, 1, 15}, {"RGB", 2, 8, 3, 255},
        {"RGBA", 6, 8, 4, 255},
    };
    for (const Kind& kind : kinds) {
        // Sizes below 8 leave some of the seven passes empty.
        for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {13, 11}, {33, 9}}) {
            SCOPED_TRACE(testing::Message() << kind.name << " " << width << "x" << height);
            const TestPicture picture =
                makeSamplePicture(width, height, kind.channels, kind.limit);
            PngFixtureOptions options{.colourType = kind.colourType, .bitDepth = kind.bitDepth};
            if (kind.colourType == 3)
                options.palette = rampPalette(16);
            // The plain decode, not the source picture, is the reference, because 1-bit gray
            // samples are widened on decode and would not equal the source values.
            const TestPicture plain = decodeStored(makePng(picture, options));
            options.interlaced = true;
            EXPECT_TRUE(samePicture(decodeStored(makePng(picture, options)), plain));
        }
    }
}

TEST_F(PngReaderTest, FileGammaIsCorrectedForTheScreenButNotInPaletteColours)
{
    const TestPicture grayLevels{4, 1, 1, {0, 64, 128, 255}};
    const TestPicture rgbLevels{2, 1, 3, {0, 64, 128, 255, 64, 0}};
    // File gamma 1.0 on a 2.2 screen brightens the middle: 64 becomes about 136.
    const TestPicture gray = decodeStored(makePng(grayLevels, {.colourType = 0, .gamma = 1.0}));
    EXPECT_EQ(gray.pixels[0], 0);
    EXPECT_NEAR(gray.pixels[1], 136, 2);
    // The mid level 128 must rise too.
    EXPECT_GT(gray.pixels[2], 128);
    EXPECT_EQ(gray.pixels[3], 255);
    const TestPicture rgb = decodeStored(makePng(rgbLevels, {.colourType = 2, .gamma = 1.0}));
    EXPECT_NEAR(rgb.pixels[1], 136, 2);
    EXPECT_NEAR(rgb.pixels[4], 136, 2);
    EXPECT_EQ(rgb.pixels[3], 255);

    // A gamma that suits the screen, or sRGB, leaves the samples alone.
    for (const PngFixtureOptions& options :
         {PngFixtureOptions{.colourType = 0, .srgb = true},
          PngFixtureOptions{.colourType = 0, .gamma = 0.45455}}) {
        EXPECT_TRUE(samePicture(decodeStored(makePng(grayLevels, options)), grayLevels));
    }

    const std::vector<uint8_t> palette = rampPalette(4);
    const TestPicture indices{4, 1, 1, {0, 1, 2, 3}};
    // Palette indices are stored as they are, and the palette is compared too, since gamma is not
    // applied to its colours.
    EXPECT_TRUE(samePicture(
        decodeStored(makePng(indices, {.colourType = 3, .gamma = 1.0, .palette = palette})),
        indices));
    EXPECT_EQ(paletteOf(image_), palette);
}

std::vector<uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST_F(PngReaderTest, CicpAnIccProfileOrSrgbTakePrecedenceOverGama)
{
    const TestPicture grayLevels{4, 1, 1, {0, 64, 128, 255}};
    // Alone, the gAMA of 1.0 in this file would brighten 64. The chunks added below come before
    // IDAT and must cancel that.
    const std::vector<uint8_t> png = makePng(grayLevels, {.colourType = 0, .gamma = 1.0});
    // cICP's four bytes are colour primaries, transfer characteristics, matrix coefficients and
    // the full-range flag.
    const auto cicp = [](uint8_t transfer) { return pngChunk("cICP", {1, transfer, 0, 1}); };
    // sRGB, BT.709 and BT.601 transfers: the samples as stored, whatever gAMA says.
    for (const uint8_t transfer : {13, 1, 6}) {
        SCOPED_TRACE(int{transfer});
        EXPECT_TRUE(samePicture(decodeStored(withPngChunk(png, cicp(transfer), "IDAT")), grayLevels));
    }
    EXPECT_TRUE(samePicture(decodeStored(withPngChunk(png, pngChunk("sRGB", {0}), "IDAT")), grayLevels));
    const std::vector<uint8_t> profiled =
        makePng(grayLevels, {.colourType = 0, .iccProfile = makeIccProfile("GRAY")});
    // Opened alone first, to check that the ICC profile reaches facts() before the gAMA case
    // relies on it.
    ASSERT_EQ(open(profiled), 1);
    ASSERT_FALSE(reader_.facts().iccProfile.empty());
    // The gAMA bytes are 0x0186A0, which is 100000, meaning a gamma of 1.0.
    EXPECT_TRUE(samePicture(decodeStored(withPngChunk(profiled, pngChunk("gAMA", {0, 1, 0x86, 0xA0}), "IDAT")),
                            grayLevels));
    // A linear transfer is corrected as gamma 1.0 is: 64 becomes about 136.
    const TestPicture linear =
        decodeStored(withPngChunk(makePng(grayLevels, {.colourType = 0}), cicp(8), "IDAT"));
    EXPECT_NEAR(linear.pixels[1], 136, 2);
}

TEST_F(PngReaderTest, ExifOrientationIsFoundAfterTheImageDataAndInRawProfileTexts)
{
    const TestPicture rgb{3, 2, 3, std::vector<uint8_t>(18, 90)};
    const std::vector<uint8_t> png = makePng(rgb);
    const std::vector<uint8_t> tiff = exifWithOrientation(6, true);
    // ImageMagick's layout: a line break, the name, the length, hex lines.
    std::string hex;
    // Two hex digits per byte, with a line break after every 36 bytes, that is 72 digits.
    for (size_t i = 0; i < tiff.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", tiff[i]);
        hex += digits;
        if (i % 36 == 35)
            hex += '\n';
    }
    const std::string profile = "\nexif\n      " + std::to_string(tiff.size()) + "\n" + hex + "\n";
    // zlib's compressBound gives room for the worst case, and the output is cut to the length
    // compress reports.
    const auto deflated = [](const std::string& text) {
        std::vector<uint8_t> out(compressBound(text.size()));
        uLongf length = out.size();
        compress(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size());
        out.resize(length);
        return out;
    };
    // zTXt: the keyword, a NUL, compression method 0, then the zlib data.
    std::vector<uint8_t> zText = bytesOf(std::string("Raw profile type exif") + '\0' + '\0');
    const std::vector<uint8_t> packed = deflated(profile);
    zText.insert(zText.end(), packed.begin(), packed.end());
    // iTXt: the keyword, a NUL, compression flag 1, method 0, an empty language tag and an empty
    // translated keyword each ended by a NUL, then the compressed text.
    std::vector<uint8_t> iText = bytesOf(std::string("Raw profile type exif") + '\0' + '\1' + '\0' + '\0' + '\0');
    iText.insert(iText.end(), packed.begin(), packed.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int orientation;
    };
    // With the keyword "Comment" the profile is not read, and the orientation falls back to 1.
    const Case cases[] = {
        {"eXIf after IDAT", withPngChunk(png, pngChunk("eXIf", tiff), "IEND"), 6},
        {"tEXt raw profile", withPngChunk(png, pngChunk("tEXt", bytesOf(std::string("Raw profile type exif") + '\0' + profile)), "IDAT"), 6},
        {"zTXt raw profile after IDAT", withPngChunk(png, pngChunk("zTXt", zText), "IEND"), 6},
        {"compressed iTXt raw profile", withPngChunk(png, pngChunk("iTXt", iText), "IDAT"), 6},
        {"eXIf rules over a raw profile",
         withPngChunk(withPngChunk(png, pngChunk("zTXt", zText), "IDAT"), pngChunk("eXIf", exifWithOrientation(3)), "IEND"), 3},
        {"another keyword", withPngChunk(png, pngChunk("tEXt", bytesOf(std::string("Comment") + '\0' + profile)), "IDAT"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(c.bytes), 1);
        // Orientation is known after open alone, with no decode.
        EXPECT_EQ(reader_.facts().orientation, c.orientation);
    }
}

TEST_F(PngReaderTest, AnimatedFilesAndTransparencyBeforeThePaletteReadWithAWarning)
{
    const TestPicture rgb = makeSamplePicture(4, 3, 3, 255);
    // acTL holds a frame count of 3 and a play count of 0, each as 4 big-endian bytes.
    const std::vector<uint8_t> animated =
        withPngChunk(makePng(rgb), pngChunk("acTL", {0, 0, 0, 3, 0, 0, 0, 0}), "IDAT");
    EXPECT_TRUE(samePicture(decodeStored(animated), rgb));
    EXPECT_EQ(reader_.facts().pages, 3);
    EXPECT_EQ(reader_.facts().warnings, std::vector<std::string>{"first of 3 frames"});

    // libpng refuses a tRNS chunk before PLTE; it is dropped, as libpng's
    // benign-error mode and the programs built on it do.
    const std::vector<uint8_t> palette = rampPalette(4);
    const TestPicture indices{4, 1, 1, {0, 1, 2, 3}};
    std::vector<uint8_t> png = makePng(indices, {.colourType = 3, .palette = palette});
    // tRNS gives entry 0 an alpha of 0 and entry 1 an alpha of 128. It is inserted before PLTE.
    png = withPngChunk(png, pngChunk("tRNS", {0, 128}), "PLTE");
    EXPECT_TRUE(samePicture(decodeStored(png), indices));
    EXPECT_EQ(paletteOf(image_), palette);
    EXPECT_EQ(reader_.facts().warnings,
              std::vector<std::string>{"transparency chunk before the palette ignored"});

    // The same for the suggested palette of an RGB picture: its colour key
    // goes, its pixels stay opaque.
    std::vector<uint8_t> keyed = withPngChunk(makePng(rgb), pngChunk("tRNS", {0, rgb.pixels[0], 0, rgb.pixels[1],
                                                                              0, rgb.pixels[2]}), "IDAT");
    keyed = withPngChunk(keyed, pngChunk("PLTE", {0, 0, 0, 255, 255, 255}), "IDAT");
    ASSERT_LT(findPngChunk(keyed, "tRNS"), findPngChunk(keyed, "PLTE"));
    EXPECT_TRUE(samePicture(decodeStored(keyed), rgb));
    EXPECT_EQ(reader_.facts().warnings,
              std::vector<std::string>{"transparency chunk before the palette ignored"});
}

TEST_F(PngReaderTest, TransparencyChunksBecomeAlpha)
{
    // Pixel 0 of each picture holds the transparent entry or colour key.
    struct Case {
        const char* name;
        TestPicture picture;
        PngFixtureOptions options;
        std::vector<uint8_t> firstTwoPixels; // alpha, red, green, blue
    };
    // Palette case: pixel 0 is index 1, which has alpha 128 and colour 5, 254, 14. Index 2 has no
    // tRNS entry, so it is opaque. In the 2-bit gray case, key 1 matches a sample that widens to
    // 85.
    const Case cases[] = {
        {"palette", TestPicture{2, 1, 1, {1, 2}},
         {.colourType = 3, .bitDepth = 2, .palette = rampPalette(4), .transparency = {0, 128}},
         {128, 5, 254, 14, 255, 10, 253, 25}},
        {"gray 2 bits", TestPicture{2, 1, 1, {1, 2}},
         {.colourType = 0, .bitDepth = 2, .transparency = {1}}, {0, 85, 85, 85, 255, 170, 170, 170}},
        {"gray 8 bits", TestPicture{2, 1, 1, {14, 15}}, {.colourType = 0, .transparency = {14}},
         {0, 14, 14, 14, 255, 15, 15, 15}},
        {"RGB", TestPicture{2, 1, 3, {0, 7, 14, 0, 7, 15}},
         {.colourType = 2, .transparency = {0, 7, 14}}, {0, 0, 7, 14, 255, 0, 7, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPicture decoded = decodeStored(makePng(c.picture, c.options));
        EXPECT_EQ(image_.bitsPerPixel(), 32u);
        EXPECT_TRUE(reader_.facts().alpha);
        EXPECT_EQ(decoded.pixels, c.firstTwoPixels);
    }
}

TEST_F(PngReaderTest, DamagedFilesFailQuietly)
{
    const std::vector<uint8_t> good = makePng(makeGradientPicture(40, 30, 3), {.colourType = 2});
    const size_t idat = findPngChunk(good, "IDAT");
    const size_t iend = findPngChunk(good, "IEND");
    ASSERT_GT(idat, 0u);
    auto patched = [&](auto change) { return patchedCopy(good, change); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int opened; // decode fails whenever open accepts
    };
    // Offsets are from the chunk's start. 8 skips the length and type, so idat + 18 is a data
    // byte. 8 + 8 + 3 is a byte of the IHDR width after the signature. b[1] is the 'P' of the
    // signature.
    const Case cases[] = {
        {"cut inside the image data", patched([&](auto& b) { b.resize(idat + 40); }), 1},
        {"wrong IDAT checksum", patched([&](auto& b) { b[idat + 8 + 10] ^= 0x01; }), 1},
        {"no IEND", patched([&](auto& b) { b.resize(iend); }), 1},
        {"cut before the image data", patched([&](auto& b) { b.resize(idat); }), 0},
        {"wrong IHDR checksum", patched([](auto& b) { b[8 + 8 + 3] ^= 0x01; }), 0},
        {"wrong signature", patched([](auto& b) { b[1] = 'Q'; }), 0},
        {"palette file without PLTE", makeRawPng(2, 1, 8, 3, {0, 0, 0}), 0},
        {"a BMP", makeBmp(makeGradientPicture(3, 3)), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(open(c.bytes), c.opened);
        EXPECT_EQ(reader_.decode(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        image_.release();
    }
}

TEST_F(PngReaderTest, ADamagedAncillaryChunkIsDroppedWithoutAMessage)
{
    // Flipping the last byte breaks the chunk's CRC.
    std::vector<uint8_t> text = pngChunk("tEXt", {'k', 0, 'v'});
    text.back() ^= 0xFF;
    const std::vector<uint8_t> gray{0, 10, 20};
    testing::internal::CaptureStderr();
    const TestPicture decoded = decodeStored(makeRawPng(2, 1, 8, 0, gray, {text}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{10, 20}));
}

TEST_F(PngReaderTest, SizesThePixelImageCannotHoldFailDecodeCleanly)
{
    // Headers are accepted; only a few rows of data follow.
    const std::vector<uint8_t> rows(64, 0);
    // The pixel buffers would need 7.5e9, 1e12 and 1.2e10 bytes, while only 64 bytes of rows
    // follow.
    for (const auto& [width, height, colourType] :
         {std::tuple{50000u, 50000u, 2}, {1000000u, 1000000u, 0}, {1000000u, 3000u, 6}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        ASSERT_EQ(open(makeRawPng(width, height, 8, colourType, rows)), 1);
        EXPECT_EQ(reader_.decode(), 0);
        // No pixel store file may remain after the failed decode.
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

TEST_F(PngReaderTest, ReportsEveryRowOfEveryPassThenTheLastAgain)
{
    const TestPicture picture = makeSamplePicture(5, 3, 1, 255);
    progressReports().clear();
    ASSERT_EQ(open(makePng(picture, {.colourType = 0}), recordProgress), 1);
    ASSERT_EQ(reader_.decode(), 1);
    // Rows 0, 1 and 2 in turn, with the height 3 passed alongside them.
    EXPECT_TRUE(reportsRows(progressReports(), {0, 1, 2}, 3));

    progressReports().clear();
    ASSERT_EQ(open(makePng(picture, {.colourType = 0, .interlaced = true}), recordProgress), 1);
    ASSERT_EQ(reader_.decode(), 1);
    std::vector<int32_t> rows;
    // Interlaced, each of the seven passes reports all three rows, so 21 rows are expected.
    for (int pass = 0; pass < 7; ++pass)
        rows.insert(rows.end(), {0, 1, 2});
    EXPECT_TRUE(reportsRows(progressReports(), rows, 3));
}

} // namespace

// A JPEG with an orientation tag is turned in its coefficients before it is
// decoded; the result must be the picture the tag-free file decodes to,
// turned in its pixels, whatever the layout, the partial edge blocks and the
// scaled decode.
#include "image_fixtures.h"
#include "jpeg_codec.h"
#include "pixel_image.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

class JpegTurnTest : public TempFolderTest {
protected:
    DecodedPicture decode(const TestPicture& picture, JpegFixtureOptions options, int orientation,
                          int32_t maxWidth = 0, int32_t maxHeight = 0)
    {
        if (orientation != 1)
            options.exif = exifWithOrientation(orientation);
        const std::string path = temp_.file("turned.jpg");
        writeJpegFixture(path, picture, options);
        return decodeImage({.sourcePath = path, .maxWidth = maxWidth, .maxHeight = maxHeight});
    }
};

// The upright picture's pixels turned as the Exif orientation says: output
// pixel (x, y) is stored pixel (sx, sy).
TestPicture turnedPixels(const DecodedPicture& stored, int orientation)
{
    const int w = stored.report.widthOut, h = stored.report.heightOut, c = stored.components;
    const bool transposes = orientation >= 5;
    TestPicture out{transposes ? h : w, transposes ? w : h, c, {}};
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = transposes ? y : x;
            int sy = transposes ? x : y;
            if (orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8)
                sx = w - 1 - sx;
            if (orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7)
                sy = h - 1 - sy;
            const uint8_t* pixel = &stored.pixels[(size_t(sy) * w + sx) * c];
            out.pixels.insert(out.pixels.end(), pixel, pixel + c);
        }
    }
    return out;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference differenceOf(const DecodedPicture& decoded, const TestPicture& expected)
{
    Difference difference;
    double sum = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        const int d = std::abs(int(decoded.pixels[i]) - int(expected.pixels[i]));
        difference.largest = std::max(difference.largest, d);
        sum += d;
    }
    difference.mean = sum / double(expected.pixels.size());
    return difference;
}

struct Layout {
    const char* name;
    int channels;
    JpegFixtureOptions options;
};

TEST_F(JpegTurnTest, EveryOrientationMatchesTheUprightDecodeTurnedInPixels)
{
    const Layout layouts[] = {
        {"4:2:0", 3, {.quality = 90}},
        {"4:2:0 progressive", 3, {.quality = 90, .progressive = true}},
        {"4:4:4", 3, {.quality = 90, .horizontalSampling = 1, .verticalSampling = 1}},
        {"4:2:2", 3, {.quality = 90, .horizontalSampling = 2, .verticalSampling = 1}},
        {"4:4:0", 3, {.quality = 90, .horizontalSampling = 1, .verticalSampling = 2}},
        {"gray", 1, {.quality = 90}},
    };
    // Whole MCUs, and partial blocks on both sides that the turn brings to
    // the top and the left; pictures too small to be turned in their blocks.
    const std::pair<int, int> sizes[] = {{48, 32}, {37, 21}, {53, 70}, {1, 1}, {17, 2}};
    for (const Layout& layout : layouts) {
        for (const auto& [width, height] : sizes) {
            const TestPicture picture = makeGradientPicture(width, height, layout.channels);
            const DecodedPicture upright = decode(picture, layout.options, 1);
            ASSERT_EQ(upright.report.result, kConverted);
            for (int orientation = 2; orientation <= 8; ++orientation) {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << width << " x " << height
                                                << ", orientation " << orientation);
                const DecodedPicture turned = decode(picture, layout.options, orientation);
                ASSERT_EQ(turned.report.result, kConverted) << turned.report.detail;
                EXPECT_EQ(turned.report.orientation, orientation);
                const TestPicture expected = turnedPixels(upright, orientation);
                ASSERT_EQ(turned.report.widthOut, expected.width);
                ASSERT_EQ(turned.report.heightOut, expected.height);
                ASSERT_EQ(turned.components, layout.channels);
                // The inverse DCT rounds a transposed or mirrored block a
                // little differently, and the colour planes' edges are
                // filled from other samples.
                const Difference difference = differenceOf(turned, expected);
                EXPECT_LE(difference.largest, 3);
                EXPECT_LE(difference.mean, 0.5);
            }
        }
    }
}

// A box that lets libjpeg decode at a fraction of the size: the turned
// decode gives the same size and the same picture. 200 x 132 at a quarter
// leaves whole pixels of the edge blocks' margins (2 and 3) to drop.
TEST_F(JpegTurnTest, AScaledDecodeIsTurnedToTheSameSize)
{
    const TestPicture picture = makeGradientPicture(200, 132, 3);
    const DecodedPicture upright = decode(picture, {.quality = 90}, 1, 50, 33);
    ASSERT_EQ(upright.report.result, kConverted);
    for (int orientation = 3; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const bool transposes = orientation >= 5;
        const DecodedPicture turned =
            decode(picture, {.quality = 90}, orientation, transposes ? 33 : 50, transposes ? 50 : 33);
        ASSERT_EQ(turned.report.result, kConverted) << turned.report.detail;
        const TestPicture expected = turnedPixels(upright, orientation);
        ASSERT_EQ(turned.report.widthOut, expected.width);
        ASSERT_EQ(turned.report.heightOut, expected.height);
        const Difference difference = differenceOf(turned, expected);
        EXPECT_LE(difference.largest, 3);
        EXPECT_LE(difference.mean, 0.5);
    }
}

// Where a scaled decode would have to drop part of a pixel, the reader
// leaves the turn to the pixels; CMYK and tiny pictures are always turned
// there.
TEST_F(JpegTurnTest, TheCoefficientsAreTurnedOnlyWhereWholePixelsAreDropped)
{
    struct Case {
        int width, height, channels;
        bool cmyk;
        uint32_t boxWidth, boxHeight; // as stored
        bool turnsItself;
    };
    const Case cases[] = {
        {200, 132, 3, false, 0, 0, true},
        {200, 132, 3, false, 50, 33, true},   // a quarter: margins 8 and 12 become 2 and 3
        {203, 131, 3, false, 51, 33, false},  // a quarter: a margin of 5 would be 1.25
        {203, 131, 3, false, 0, 0, true},
        {48, 32, 4, true, 0, 0, false},
        {17, 2, 3, false, 0, 0, false},       // too small to turn the same way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " in " << c.boxWidth);
        const std::string path = temp_.file("tagged.jpg");
        writeJpegFixture(path, makeGradientPicture(c.width, c.height, c.channels),
                         {.cmyk = c.cmyk, .exif = exifWithOrientation(6)});
        JpegCodec codec;
        PixelImage image;
        ASSERT_EQ(codec.open(path.c_str(), image, nullptr), 1);
        if (c.boxWidth != 0)
            codec.preferSizeAtLeast(c.boxWidth, c.boxHeight);
        // Not asked, the reader decodes the picture as stored.
        EXPECT_FALSE(codec.decodesUpright());
        codec.preferUpright();
        EXPECT_EQ(codec.decodesUpright(), c.turnsItself);
        const auto storedWidth = int32_t(codec.width()), storedHeight = int32_t(codec.height());
        ASSERT_EQ(codec.decode(), 1);
        EXPECT_EQ(image.width(), c.turnsItself ? storedHeight : storedWidth);
        EXPECT_EQ(image.height(), c.turnsItself ? storedWidth : storedHeight);
    }
}

// Found by fuzz_jpeg: a progressive file tagged to turn whose data ends
// before one component's first scan, which therefore has no quantisation
// table. It decodes, damaged, to its upright size.
TEST_F(JpegTurnTest, AComponentNoScanReachedIsTurnedToo)
{
    const DecodedPicture decoded =
        decodeImage({.sourcePath = std::string(VELMORA_FUZZ_INPUTS) + "/jpeg_turned_component_never_scanned.jpg",
                     .salvage = true});
    ASSERT_EQ(decoded.report.result, kConverted) << decoded.report.detail;
    EXPECT_EQ(decoded.report.orientation, 6);
    EXPECT_EQ(decoded.report.widthOut, decoded.report.heightIn);
    EXPECT_EQ(decoded.report.heightOut, decoded.report.widthIn);
}

} // namespace

// Fitting the upright picture inside a box: the sizes, the JPEG reader's
// scaled decode, and the filter's pixels against stb_image_resize's and an
// area-average reference.
#include "format_fixtures.h"
#include "image_fixtures.h"
#include "picture_rows.h"
#include "rows/resized_rows.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <stb_image_resize.h>

namespace {

// Each output pixel the mean of the source area it covers, fractions of
// pixels weighted by their share: the reference a good shrinking filter
// stays close to on smooth pictures.
struct AreaWeights {
    int first;                  // source index of weights[0]
    std::vector<double> weights; // shares of the output pixel
};

// Splits source 0..from into `to` equal spans of step = from / to and gives each output the share
// of every source pixel it overlaps, so its weights sum to 1. From 5 to 2: step 2.5, output 0
// takes pixels 0, 1, 2 at 0.4, 0.4, 0.2 and output 1 takes 2, 3, 4 at 0.2, 0.4, 0.4.
std::vector<AreaWeights> areaWeights(int from, int to)
{
    std::vector<AreaWeights> all(static_cast<size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = (i + 1) * step;
        all[size_t(i)].first = int(std::floor(start));
        // The upper bound is held at `from` so that rounding in `end` never reaches past the last
        // source pixel.
        for (int j = int(std::floor(start)); j < std::min(from, int(std::ceil(end))); ++j)
            all[size_t(i)].weights.push_back((std::min(j + 1.0, end) - std::max(double(j), start)) / step);
    }
    return all;
}

TestPicture areaAverage(const TestPicture& in, int width, int height)
{
    // Separable: a horizontal pass into unrounded doubles, the output's width by the source's
    // height, then a vertical pass over those; rounding and clamping happen once, at the end.
    const auto across = areaWeights(in.width, width);
    const auto down = areaWeights(in.height, height);
    const int channels = in.channels;
    std::vector<double> rows(size_t(width) * in.height * channels);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double sum = 0;
                for (size_t k = 0; k < across[size_t(x)].weights.size(); ++k)
                    sum += across[size_t(x)].weights[k] * in.pixel(across[size_t(x)].first + int(k), y)[c];
                rows[(size_t(y) * width + x) * channels + c] = sum;
            }
    TestPicture out{width, height, channels, {}};
    out.pixels.resize(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double sum = 0;
                for (size_t k = 0; k < down[size_t(y)].weights.size(); ++k)
                    sum += down[size_t(y)].weights[k] *
                           rows[(size_t(down[size_t(y)].first + int(k)) * width + x) * channels + c];
                out.row(y)[size_t(x) * channels + c] = uint8_t(std::lround(std::clamp(sum, 0.0, 255.0)));
            }
    return out;
}

// The picture as it stands after Exif orientation 6: turned a quarter
// clockwise.
TestPicture turnedClockwise(const TestPicture& stored)
{
    // Width and height swap; upright (x, y) takes stored column y, row height − 1 − x, so the
    // stored bottom-left pixel becomes the top-left.
    TestPicture upright{stored.height, stored.width, stored.channels, {}};
    upright.pixels.resize(stored.pixels.size());
    for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x)
            std::copy_n(stored.pixel(y, stored.height - 1 - x), stored.channels,
                        upright.row(y) + size_t(x) * stored.channels);
    return upright;
}

TestPicture resized(const TestPicture& source, int width, int height)
{
    // Runs the engine's ResizedRows over the picture and pulls output rows in order from 0; a null
    // row ends it with an empty picture, which the callers' size checks then catch.
    PictureRows rows(source);
    ResizedRows resizer(rows, {width, height});
    TestPicture out{width, height, source.channels, {}};
    out.pixels.resize(size_t(width) * height * source.channels);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = resizer.row(y);
        if (row == nullptr)
            return {};
        std::copy_n(row, size_t(width) * source.channels, out.row(y));
    }
    return out;
}

// Waves far longer than the shrink factor: any filter that averages what
// it covers lands near the area average; point sampling of a detailed
// picture would not, and bands stitched at the wrong rows would show.
TestPicture makeWaves(int width, int height, int channels)
{
    // Periods grow with the channel index so the channels differ, and a slow diagonal ramp of (x −
    // y) / 80 is added.
    TestPicture picture{width, height, channels, {}};
    picture.pixels.resize(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                picture.row(y)[size_t(x) * channels + c] = uint8_t(std::lround(
                    128 + 90 * std::sin(x / (27.0 + 5 * c)) * std::cos(y / (21.0 + 3 * c)) + 0.1 * (x - y) / 8));
    return picture;
}

TEST(ResizedRowsTest, ShrinksLikeAnAreaAverageOnSmoothPictures)
{
    struct Case {
        int width, height, channels, outWidth, outHeight;
    };
    const Case cases[] = {
        {640, 480, 3, 160, 120}, // a whole factor
        {1000, 700, 3, 300, 210}, // a fraction, four bands of output
        {500, 900, 1, 333, 600},  // gray, less than a factor of 2
        {700, 30, 3, 70, 3},      // fewer rows than a band
        {1003, 701, 3, 100, 70},  // averaged over boxes first, the last ones cut short
        {1200, 800, 1, 150, 100}, // gray, averaged over boxes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight);
        const TestPicture source = makeWaves(c.width, c.height, c.channels);
        const TestPicture out = resized(source, c.outWidth, c.outHeight);
        ASSERT_EQ(out.pixels.size(), size_t(c.outWidth) * c.outHeight * c.channels);
        const TestPicture reference = areaAverage(source, c.outWidth, c.outHeight);
        // The reference is the exact area mean; the filter must stay above 40 dB PSNR against it
        // and within 4 levels at every sample.
        EXPECT_GT(psnr(out, reference), 40.0);
        int largest = 0;
        for (size_t i = 0; i < out.pixels.size(); ++i)
            largest = std::max(largest, std::abs(int(out.pixels[i]) - reference.pixels[i]));
        EXPECT_LE(largest, 4);
    }
}

// The engine's own filter against stb_image_resize's whole-picture Catmull-Rom
// shrink, after the same box average: within 1 everywhere, a handful of
// float roundings apart. Noise shows any tap that is off.
TEST(ResizedRowsTest, MatchesStbImageResizeWithinOne)
{
    struct Case {
        int width, height, channels, outWidth, outHeight, box;
    };
    const Case cases[] = {
        {1000, 700, 3, 300, 210, 1}, // a fraction
        {500, 900, 1, 333, 600, 1},  // gray, less than a factor of 2
        {97, 61, 3, 96, 60, 1},      // hardly smaller: a kernel narrower than two pixels
        {700, 30, 3, 70, 3, 5},      // boxes of 5, fewer rows than the kernel's reach
        {1003, 701, 3, 100, 70, 5},  // boxes cut short at the edges
        {1200, 800, 1, 150, 100, 4}, // gray, boxes of 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight);
        TestPicture source = makeWaves(c.width, c.height, c.channels);
        // A fixed seed gives the same noise on every run. The state's top five bits give 0 to 31,
        // so each sample moves by −16 to 15 before being clamped to 0..255.
        uint32_t noise = 12345;
        for (uint8_t& sample : source.pixels) {
            noise = noise * 1103515245 + 12345;
            sample = uint8_t(std::clamp(int(sample) + int(noise >> 27) - 16, 0, 255));
        }
        const TestPicture out = resized(source, c.outWidth, c.outHeight);
        ASSERT_EQ(out.pixels.size(), size_t(c.outWidth) * c.outHeight * c.channels);

        // The box average as the engine takes it: rounded means, the last
        // boxes cut short.
        const int boxedWidth = (c.width + c.box - 1) / c.box, boxedHeight = (c.height + c.box - 1) / c.box;
        TestPicture boxed{boxedWidth, boxedHeight, c.channels, {}};
        boxed.pixels.resize(size_t(boxedWidth) * boxedHeight * c.channels);
        for (int y = 0; y < boxedHeight; ++y)
            for (int x = 0; x < boxedWidth; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    unsigned sum = 0, count = 0;
                    for (int sy = y * c.box; sy < std::min(c.height, (y + 1) * c.box); ++sy)
                        for (int sx = x * c.box; sx < std::min(c.width, (x + 1) * c.box); ++sx, ++count)
                            sum += source.pixel(sx, sy)[ch];
                    // count is the number of pixels actually in the box, so cut-short boxes
                    // average only what they hold; adding count / 2 rounds to nearest.
                    boxed.row(y)[size_t(x) * c.channels + ch] = uint8_t((sum + count / 2) / count);
                }
        TestPicture reference{c.outWidth, c.outHeight, c.channels, {}};
        reference.pixels.resize(out.pixels.size());
        // The scale from the boxed grid to the output comes from the unrounded source size: 100 ×
        // 5 / 1003 is about 0.4985 rather than 100 / 201.
        const float scaleX = float(c.outWidth) * float(c.box) / float(c.width);
        const float scaleY = float(c.outHeight) * float(c.box) / float(c.height);
        // Catmull-Rom both ways, edges clamped, no alpha handling and a linear colour space, so no
        // gamma conversion is applied; the call returns 1 on success.
        ASSERT_EQ(stbir_resize_subpixel(boxed.pixels.data(), boxedWidth, boxedHeight, 0, reference.pixels.data(),
                                        c.outWidth, c.outHeight, 0, STBIR_TYPE_UINT8, c.channels,
                                        STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM,
                                        STBIR_COLORSPACE_LINEAR, nullptr, scaleX, scaleY, 0, 0),
                  1);
        int largest = 0;
        size_t different = 0;
        for (size_t i = 0; i < out.pixels.size(); ++i) {
            const int d = std::abs(int(out.pixels[i]) - int(reference.pixels[i]));
            largest = std::max(largest, d);
            different += d != 0;
        }
        // At most one level apart anywhere, and fewer than 1% of the samples differing at all.
        EXPECT_LE(largest, 1);
        EXPECT_LT(different, out.pixels.size() / 100);
    }
}

TEST(FitInsideTest, BindingSideTakesTheBoxAndTheOtherIsRounded)
{
    struct Case {
        PictureSize picture;
        int32_t maxWidth, maxHeight;
        PictureSize fitted;
    };
    // 0 means no limit on that side, both 0 keep the size, and a box larger than the picture never
    // enlarges it. The other side rounds to nearest: 4000 × 1600 / 6000 = 1066.7 gives 1067, while
    // 2 × 100 / 3000 = 0.07 is still held at 1.
    const Case cases[] = {
        {{6000, 4000}, 1500, 0, {1500, 1000}},
        {{6000, 4000}, 0, 1000, {1500, 1000}},
        {{6000, 4000}, 1600, 0, {1600, 1067}},
        {{6000, 4000}, 3000, 1000, {1500, 1000}},
        {{6000, 4000}, 1000, 3000, {1000, 667}},
        {{6000, 4000}, 6001, 4001, {6000, 4000}},
        {{6000, 4000}, 0, 0, {6000, 4000}},
        {{3000, 2}, 100, 0, {100, 1}},
        {{1, 5000}, 0, 10, {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << " in "
                                        << c.maxWidth << "x" << c.maxHeight);
        const PictureSize fitted = fitInside(c.picture, c.maxWidth, c.maxHeight);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
    }
}

TEST(ConvertResizeTest, FitsTheUprightPictureInsideTheBox)
{
    ScopedTempFolder temp;
    struct Case {
        const char* name;
        bool png;
        int width, height, orientation;
        int32_t maxWidth, maxHeight;
        int outWidth, outHeight;
    };
    // Orientation 6 makes the 600x400 stored picture 400x600 upright, so a width of 200 gives
    // 200x300 and a height of 150 gives 100x150; widthIn and heightIn still report the stored
    // size.
    const Case cases[] = {
        {"width only, an exact eighth of the JPEG", false, 600, 400, 1, 150, 0, 150, 100},
        {"width only, scaled decode then filter", false, 600, 400, 1, 200, 0, 200, 133},
        {"height only", false, 600, 400, 1, 0, 100, 150, 100},
        {"both, height binds", false, 600, 400, 1, 300, 100, 150, 100},
        {"both, width binds", false, 600, 400, 1, 100, 300, 100, 67},
        {"larger than the source", false, 600, 400, 1, 1000, 900, 600, 400},
        {"orientation 6 with a width", false, 600, 400, 6, 200, 0, 200, 300},
        {"orientation 6 with a height", false, 600, 400, 6, 0, 150, 100, 150},
        {"PNG, filter only", true, 600, 400, 1, 240, 0, 240, 160},
        {"a side never rounds to 0", false, 600, 4, 1, 100, 0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPicture picture = makeGradientPicture(c.width, c.height);
        ConversionRequest request;
        request.sourcePath = temp.file(c.png ? "source.png" : "source.jpg");
        request.destinationPath = temp.file("out.jpg");
        // High quality and no smoothing keep the JPEG loss small enough for the comparison below.
        request.quality = 95;
        request.smoothing = 0;
        request.maxWidth = c.maxWidth;
        request.maxHeight = c.maxHeight;
        if (c.png) {
            writeFileBytes(request.sourcePath, makePng(picture));
        } else {
            JpegFixtureOptions options;
            options.exif = exifWithOrientation(c.orientation);
            writeJpegFixture(request.sourcePath, picture, options);
        }
        const ConversionReport report = convertImage(request);
        ASSERT_EQ(report.result, kConverted) << report.detail;
        EXPECT_EQ(report.widthIn, c.width);
        EXPECT_EQ(report.heightIn, c.height);
        EXPECT_EQ(report.widthOut, c.outWidth);
        EXPECT_EQ(report.heightOut, c.outHeight);
        const TestPicture out = decodeJpegFixture(request.destinationPath);
        ASSERT_EQ(out.width, c.outWidth);
        ASSERT_EQ(out.height, c.outHeight);
        const TestPicture upright = c.orientation == 6 ? turnedClockwise(picture) : picture;
        // The output is compared with the area average of the upright picture; 28 dB leaves room
        // for the JPEG round trips at both ends.
        EXPECT_GT(psnr(out, areaAverage(upright, c.outWidth, c.outHeight)), 28.0);
    }
}

} // namespace

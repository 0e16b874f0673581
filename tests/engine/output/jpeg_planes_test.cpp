// The encoder makes libjpeg's component rows itself (colour conversion,
// smoothing, downsampling, edge padding) and hands them over as raw data.
// Its files must be byte for byte the ones libjpeg makes from the same
// pixels with its own preprocessing.
#include "jpeg_codec.h"
#include "output/jpeg_planes.h"
#include "picture_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Noise over a gradient, with runs of black and white: every sum and
// rounding of the smoothing is reached, and the extremes show overflow.
TestPicture makeDetailedPicture(int width, int height, int channels, unsigned seed)
{
    TestPicture picture{width, height, channels, {}};
    picture.pixels.resize(size_t(width) * height * channels);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x) {
            const int k = kind(random);
            const int value = k == 0 ? 0 : k == 1 ? 255 : k < 4 ? byte(random) : (x * 7 + y * 3) % 256;
            picture.row(y)[x] = uint8_t(value);
        }
    return picture;
}

TEST(JpegPlanesTest, FilesAreByteForByteLibjpegsOwn)
{
    // Sizes on either side of whole blocks and whole 16-row bands, odd
    // ones (where libjpeg pads differently with and without smoothing),
    // single rows and columns.
    const std::pair<int, int> sizes[] = {{1, 1},   {2, 2},   {1, 9},   {9, 1},   {3, 5},  {8, 8},
                                         {15, 17}, {16, 16}, {17, 33}, {31, 18}, {64, 47}, {101, 67}};
    unsigned seed = 1;
    for (const int channels : {3, 1})
        for (const int smoothing : {0, 1, 10, 100})
            for (const auto& [quality, optimise] : {std::pair{75, true}, std::pair{97, false}})
                for (const auto& [width, height] : sizes) {
                    SCOPED_TRACE(testing::Message() << width << "x" << height << " channels "
                                                    << channels << " smoothing " << smoothing
                                                    << " quality " << quality);
                    const TestPicture picture = makeDetailedPicture(width, height, channels, seed++);
                    const JpegSettings settings{quality, smoothing, optimise, nullptr, nullptr};
                    PictureRows rows(picture);
                    JpegCodec codec;
                    ASSERT_TRUE(codec.encode(rows, settings, nullptr));
                    const std::span<const uint8_t> ours = codec.encoded();
                    // libjpeg on its own: its colour conversion, smoothing
                    // and downsampling.
                    const std::vector<uint8_t> theirs = encodeJpegFixture(
                        picture, {.quality = quality, .smoothing = smoothing, .optimise = optimise});
                    ASSERT_EQ(std::vector<uint8_t>(ours.begin(), ours.end()), theirs);
                }
}

// A source that stops giving rows part of the way down fails the encode
// instead of giving a file with whatever the buffers held.
TEST(JpegPlanesTest, ASourceThatFailsFailsTheEncode)
{
    for (const int channels : {3, 1}) {
        const TestPicture picture = makeDetailedPicture(40, 50, channels, 7);
        PictureRows rows(picture, 20);
        JpegCodec codec;
        EXPECT_FALSE(codec.encode(rows, JpegSettings{80, 10, true, nullptr, nullptr}, nullptr));
        EXPECT_TRUE(codec.encoded().empty());
    }
}

} // namespace

/*
 * Checks the depth conversions of PixelImage::convertTo and the palette helpers against
 * hand-computed bytes. grayOf, packRgb16 and unpackRgb16 are pinned first, so each expected byte
 * in the later tables can be traced from those channel rules. The table test runs each listed
 * depth pair through a one-pixel image made by fillOnePixel. The palette tests cover reading
 * indices through entries, refused conversions, building a palette from 24-bit pixels under a size
 * limit, and the key order that sortByKey and lookup rely on.
 */
#include "pixel_convert.h"
#include "pixel_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives these tests the temporary-folder fixture that the image stores are created in.
class PixelConvertTest : public TempFolderTest {};

// The expected values fit weights of 299, 587 and 114 thousandths, truncated: (200,100,50) gives
// (59800 + 58700 + 5700) / 1000 = 124.2, so 124, and pure green gives 149.6, so 149.
TEST(GrayRule, WeightsLumaInTenthsOfAPercent)
{
    struct Case {
        Rgb colour;
        uint8_t gray;
    };
    // Each colour is written as red, green, blue.
    const Case cases[] = {
        {{255, 255, 255}, 255}, {{255, 0, 0}, 76}, {{0, 255, 0}, 149},
        {{0, 0, 255}, 29},      {{200, 100, 50}, 124}, {{0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grayOf(c.colour.red, c.colour.green, c.colour.blue), c.gray)
            << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
}

TEST(Rgb16, PackDropsTheLowBitsAndUnpackDoesNotRefillThem)
{
    // Each channel keeps its top five bits, with red in bits 15–11, green in 10–6 and blue in 5–1:
    // 200, 100 and 50 give 11001, 01100 and 00110, and bit 0 is left at zero.
    EXPECT_EQ(packRgb16(200, 100, 50), 0xCB0C);
    EXPECT_EQ(packRgb16(255, 255, 255), 0xFFFE);
    const Rgb back = unpackRgb16(0xCB0C);
    EXPECT_EQ(back.red, 200);
    // Unpacking shifts each five-bit field left by three, so 100 becomes 12 and then 96.
    EXPECT_EQ(back.green, 96);
    EXPECT_EQ(back.blue, 48);
    const Rgb white = unpackRgb16(0xFFFF); // bit 0 is ignored
    // 31 shifted left by three is 248, so a white that was packed never comes back as 255.
    EXPECT_EQ(white.red, 248);
    EXPECT_EQ(white.green, 248);
    EXPECT_EQ(white.blue, 248);
}

// A one-pixel image of the given depth holding `bytes`.
void fillOnePixel(PixelImage& image, uint32_t bits, std::vector<uint8_t> bytes, int32_t paletteSize = 0)
{
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on even
    // after a failed allocation.
    ASSERT_TRUE(image.allocate(1, 1, bits, paletteSize));
    // The caller must pass exactly one pixel's worth of bytes for the depth, because the copy
    // writes bytes.size() bytes into the buffer.
    std::copy(bytes.begin(), bytes.end(), image.pixels());
}

TEST_F(PixelConvertTest, EveryDepthPairFollowsTheChannelRules)
{
    struct Case {
        const char* name;
        uint32_t fromBits;
        std::vector<uint8_t> from;
        uint32_t toBits;
        std::vector<uint8_t> to;
    };
    // These cases show the layouts: 32-bit pixels hold alpha first and then red, green and blue,
    // and 16-bit values are stored low byte first.
    const Case cases[] = {
        {"24 to 32 adds opaque alpha", 24, {1, 2, 3}, 32, {255, 1, 2, 3}},
        {"32 to 24 drops alpha whatever it is", 32, {7, 1, 2, 3}, 24, {1, 2, 3}},
        {"gray to 24", 8, {128}, 24, {128, 128, 128}},
        {"gray to 32", 8, {128}, 32, {255, 128, 128, 128}},
        {"24 to gray", 24, {200, 100, 50}, 8, {124}},
        {"32 to gray ignores alpha", 32, {0, 200, 100, 50}, 8, {124}},
        {"24 to 16 little-endian", 24, {200, 100, 50}, 16, {0x0C, 0xCB}},
        {"16 to 24", 16, {0x0C, 0xCB}, 24, {200, 96, 48}},
        {"16 white to gray", 16, {0xFE, 0xFF}, 8, {248}},
        {"gray to 16", 8, {255}, 16, {0xFE, 0xFF}},
        {"24 copied", 24, {9, 8, 7}, 24, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelImage source, target;
        fillOnePixel(source, c.fromBits, c.from);
        // A palette size of 0 makes an 8-bit target gray, not indexed.
        ASSERT_TRUE(source.convertTo(target, c.toBits, 0));
        EXPECT_EQ(target.bitsPerPixel(), c.toBits);
        // The target's whole buffer is compared, so a wrong byteSize fails as well.
        EXPECT_EQ(std::vector<uint8_t>(target.pixels(), target.pixels() + target.byteSize()), c.to);
    }
}

TEST_F(PixelConvertTest, PaletteImagesConvertThroughTheirEntries)
{
    PixelImage source;
    // Four 8-bit pixels, each one an index into two palette entries.
    ASSERT_TRUE(source.allocate(4, 1, 8, 2));
    source.palette().entries()[0] = PaletteEntry{200, 100, 50, 0, 0};
    source.palette().entries()[1] = PaletteEntry{0, 0, 255, 0, 0};
    // Index 9 lies beyond the two entries: it must read as black, not as
    // whatever memory follows the palette.
    const uint8_t indices[] = {0, 1, 9, 1};
    std::copy(std::begin(indices), std::end(indices), source.pixels());

    PixelImage rgb, gray;
    // Each index is replaced by its entry's red, green and blue.
    ASSERT_TRUE(source.convertTo(rgb, 24, 0));
    EXPECT_EQ(std::vector<uint8_t>(rgb.pixels(), rgb.pixels() + 12),
              (std::vector<uint8_t>{200, 100, 50, 0, 0, 255, 0, 0, 0, 0, 0, 255}));
    // Asking for 8 bits with no palette turns the indices into gray levels: entry 1 (0,0,255)
    // gives 29, and the out-of-range index gives 0.
    ASSERT_TRUE(source.convertTo(gray, 8, 0));
    EXPECT_EQ(gray.paletteSize(), 0);
    EXPECT_EQ(std::vector<uint8_t>(gray.pixels(), gray.pixels() + 4), (std::vector<uint8_t>{124, 29, 0, 29}));

    PixelImage copy;
    ASSERT_TRUE(source.convertTo(copy, 8, 16)); // already paletted: an exact copy
    // The palette keeps its two entries, not the 16 that were asked for.
    EXPECT_EQ(copy.paletteSize(), 2);
    EXPECT_EQ(std::vector<uint8_t>(copy.pixels(), copy.pixels() + 4), std::vector<uint8_t>(indices, indices + 4));
}

TEST_F(PixelConvertTest, RefusedConversionsLeaveTheTargetAlone)
{
    PixelImage empty, target;
    ASSERT_TRUE(target.allocate(2, 2, 24, 0));
    // An empty source is refused before the target is touched.
    EXPECT_FALSE(empty.convertTo(target, 24, 0));
    EXPECT_EQ(target.width(), 2); // untouched

    PixelImage source;
    fillOnePixel(source, 24, {1, 2, 3});
    EXPECT_FALSE(source.convertTo(target, 12, 0));
    // Unlike the empty-source case, a refused depth leaves the target empty, with width 0.
    EXPECT_EQ(target.width(), 0);
    EXPECT_FALSE(source.convertTo(target, 8, -1));
    // Converting an image into itself is refused, and the source keeps its size.
    EXPECT_FALSE(source.convertTo(source, 32, 0));
    EXPECT_EQ(source.width(), 1);
}

TEST_F(PixelConvertTest, PaletteBuildKeepsTheMostFrequentColoursInKeyOrder)
{
    PixelImage source;
    ASSERT_TRUE(source.allocate(6, 1, 24, 0));
    // Blue twice, red three times, (17,17,17) and (23,23,23) once each: the
    // last two differ only in their low three bits and count as one colour.
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 17, 17, 17};
    std::copy(std::begin(pixels), std::end(pixels), source.pixels());

    PixelImage all;
    // A limit of 256 is above the three distinct colours, so all of them are kept, and paletteSize
    // reports the real count rather than the limit.
    ASSERT_TRUE(source.convertTo(all, 8, 256));
    ASSERT_EQ(all.palette().count(), 3);
    EXPECT_EQ(all.paletteSize(), 3);
    const PaletteEntry* e = all.palette().entries();
    // Ascending key (blue most significant), channels with low bits cleared.
    EXPECT_EQ((std::vector<int>{e[0].red, e[0].green, e[0].blue, e[0].extra}), (std::vector<int>{248, 0, 0, 255}));
    EXPECT_EQ((std::vector<int>{e[1].red, e[1].green, e[1].blue}), (std::vector<int>{16, 16, 16}));
    EXPECT_EQ((std::vector<int>{e[2].red, e[2].green, e[2].blue}), (std::vector<int>{0, 0, 248}));
    // The keys are 248 for red, 16·65536 + 16·256 + 16 = 1052688 for the gray, and 248·65536 =
    // 16252928 for blue.
    EXPECT_LT(e[0].key, e[1].key);
    EXPECT_LT(e[1].key, e[2].key);

    PixelImage two;
    // With room for only two entries, the single gray pixel is dropped.
    ASSERT_TRUE(source.convertTo(two, 8, 2));
    ASSERT_EQ(two.palette().count(), 2);
    EXPECT_EQ(two.palette().entries()[0].red, 248); // red (3 pixels) and blue (2) survive
    EXPECT_EQ(two.palette().entries()[1].blue, 248);

    Palette lowBits;
    const uint8_t twins[] = {17, 17, 17, 23, 23, 23};
    // 17 is 10001 and 23 is 10111 in binary, so both become 16 once the low three bits are
    // cleared.
    ASSERT_TRUE(lowBits.build(twins, 24, 2, 1, 256));
    EXPECT_EQ(lowBits.count(), 1);
}

TEST(PaletteLookup, IsABracketSearchInKeyOrder)
{
    Palette palette;
    ASSERT_TRUE(palette.create(4));
    // The reds 8, 16, 24 and 32 are already ascending, and sortByKey is what fills in their keys.
    for (int i = 0; i < 4; ++i)
        palette.entries()[i] = PaletteEntry{uint8_t(8 * (i + 1)), 0, 0, 255, 0};
    palette.sortByKey();
    // Each pair is a red value and the index lookup must return for it. The values fall below, on
    // and between the keys 8, 16, 24 and 32 and past the last one.
    const std::pair<uint8_t, uint8_t> cases[] = {{4, 0}, {8, 1}, {20, 1}, {28, 2}, {32, 2}, {40, 3}};
    for (const auto& [red, index] : cases)
        EXPECT_EQ(palette.lookup(red, 0, 0), index) << "red " << int(red);
}

TEST(PaletteLookup, SortByKeyOrdersBlueThenGreenThenRed)
{
    Palette palette;
    ASSERT_TRUE(palette.create(3));
    palette.entries()[0] = PaletteEntry{0, 0, 1, 0, 0};
    palette.entries()[1] = PaletteEntry{255, 0, 0, 0, 0};
    palette.entries()[2] = PaletteEntry{0, 1, 0, 0, 0};
    // The keys that follow show key = red + 256·green + 65536·blue.
    palette.sortByKey();
    EXPECT_EQ(palette.entries()[0].key, 255u);
    EXPECT_EQ(palette.entries()[1].key, 256u);
    EXPECT_EQ(palette.entries()[2].key, 65536u);
}

} // namespace

/*
 * Checks the Photo CD reader by writing fixture packs to a temporary file, opening them at a
 * chosen resolution and decoding them into a PixelImage. The fixture places luma and chroma
 * samples where one resolution's data lies and leaves the rest zero. The tests cover the colour
 * each luma and chroma triple gives, the 2 x 2 layout of chroma, which resolution values pick
 * which size, how file length and signature position decide open, and the rows reported as
 * progress. Every case calls open before decode, and decode returns 0 after a refused open.
 */
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/pcd_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace {

class PcdReaderTest : public TempFolderTest {
protected:
    // Writes the bytes to the same file name on every call, so each call replaces the last file.
    // Tests call this repeatedly on one reader and one image, so each open has to start over. The
    // result is the reader's open result: 1 when accepted, 0 when refused.
    int open(const std::vector<uint8_t>& bytes, int32_t resolution,
             ProgressCallback progress = nullptr)
    {
        const std::string path = temp_.file("picture.pcd");
        writeFileBytes(path, bytes);
        return reader_.open(path.c_str(), image_, resolution, progress);
    }

    PcdReader reader_;
    PixelImage image_;
};

struct ColourCase {
    uint8_t luma, chroma1, chroma2;
    uint8_t red, green, blue;
};

TEST_F(PcdReaderTest, LumaAndChromaBecomeTheseColours)
{
    // Each row holds Y, C1 and C2, then the expected red, green and blue. The rows after the gray
    // ones push one or more channels past 255 or below 0, so clamping is checked at both ends.
    const ColourCase cases[] = {
        {0, 156, 137, 0, 0, 0},         // neutral chroma: black
        {100, 156, 137, 141, 141, 141}, // 1.407488 * 100 + 0.5 = 141.2488
        {255, 156, 137, 255, 255, 255}, // 358.9 clamped
        {128, 200, 100, 131, 188, 255}, // blue clamped
        {60, 100, 200, 168, 64, 0},     // blue below 0
        {0, 0, 0, 0, 154, 0},
        {90, 156, 250, 255, 51, 127},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << int(c.luma) << ", C1 " << int(c.chroma1)
                                        << ", C2 " << int(c.chroma2));
        ASSERT_EQ(open(makePhotoCd(uniformPhotoCdSamples(0, c.luma, c.chroma1, c.chroma2)), 0),
                  1);
        ASSERT_EQ(reader_.decode(), 1);
        const TestPicture picture = pictureOf(image_);
        // Checks the first and the last pixel of the 192 x 128 picture. Index 24575 is the
        // bottom-right pixel, at byte 3 x 24575.
        for (const int index : {0, 192 * 128 - 1}) {
            const uint8_t* pixel = picture.pixels.data() + 3 * index;
            EXPECT_EQ(pixel[0], c.red);
            EXPECT_EQ(pixel[1], c.green);
            EXPECT_EQ(pixel[2], c.blue);
        }
    }
}

// Where samples land, whatever the colour conversion: each luma sample makes
// its own pixel (a brighter sample never a darker one), each chroma pair the
// 2 x 2 block it serves, rows and columns in stored order. A pixel is a
// function of its luma and its chroma pair alone, so two pixels with the
// same samples must match, and different chroma pairs must not.
TEST_F(PcdReaderTest, EachChromaPairServesATwoByTwoBlockInStoredOrder)
{
    using Colour = std::array<uint8_t, 3>;
    // Reads three bytes per pixel from image_, so it is only valid after a successful 24-bit
    // decode.
    const auto colourAt = [this](int x, int y) {
        const uint8_t* pixel = image_.row(y) + 3 * x;
        return Colour{pixel[0], pixel[1], pixel[2]};
    };

    // Neutral chroma: luma alone, a gray for each level.
    PhotoCdSamples samples = uniformPhotoCdSamples(1, 0, 156, 137);
    // i x 7 % 181 gives lumas 0 to 180 in a pattern that jumps back: i = 25 gives 175, i = 26
    // gives 1. Neighbouring pixels therefore differ.
    for (size_t i = 0; i < samples.luma.size(); ++i)
        samples.luma[i] = static_cast<uint8_t>(i * 7 % 181);
    ASSERT_EQ(open(makePhotoCd(samples), 1), 1);
    ASSERT_EQ(reader_.decode(), 1);
    ASSERT_EQ(image_.width(), 384);
    ASSERT_EQ(image_.height(), 256);
    // Maps each luma to the gray of the first pixel that had it. emplace keeps the first entry, so
    // every later pixel with that luma must show the same gray.
    std::map<uint8_t, uint8_t> grayOfLuma;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 384; ++x) {
            const Colour colour = colourAt(x, y);
            ASSERT_TRUE(colour[0] == colour[1] && colour[1] == colour[2]) << x << "," << y;
            // Luma is taken as stored row by row, 384 samples per row, at resolution 1.
            const auto [entry, added] = grayOfLuma.emplace(samples.luma[static_cast<size_t>(y) * 384 + x], colour[0]);
            ASSERT_EQ(entry->second, colour[0]) << x << "," << y;
        }
    // The map iterates by rising luma, so grays sorted in the same order show that gray never
    // falls as luma rises. Equal grays pass.
    ASSERT_TRUE(std::is_sorted(grayOfLuma.begin(), grayOfLuma.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));

    // Even luma: the chroma pair alone.
    samples = uniformPhotoCdSamples(1, 100, 0, 0);
    // There is one chroma pair per 2 x 2 block, 192 x 128 of them. C1 repeats every 71 blocks (120
    // to 190) and C2 every 53 (110 to 162), so pairs both vary and recur.
    for (size_t i = 0; i < samples.chroma1.size(); ++i) {
        samples.chroma1[i] = static_cast<uint8_t>(120 + i % 71);
        samples.chroma2[i] = static_cast<uint8_t>(110 + i * 3 % 53);
    }
    ASSERT_EQ(open(makePhotoCd(samples), 1), 1);
    ASSERT_EQ(reader_.decode(), 1);
    std::map<std::pair<uint8_t, uint8_t>, Colour> colourOfPair;
    std::set<Colour> colours;
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 384; x += 2) {
            // The block index of the top-left pixel. Pixel (4, 2), for example, is block 1 x 192 +
            // 2 = 194.
            const size_t block = static_cast<size_t>(y / 2) * 192 + x / 2;
            const Colour colour = colourAt(x, y);
            for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}})
                ASSERT_EQ(colourAt(x + dx, y + dy), colour) << x + dx << "," << y + dy;
            const auto [entry, added] = colourOfPair.emplace(std::pair{samples.chroma1[block], samples.chroma2[block]}, colour);
            ASSERT_EQ(entry->second, colour) << x << "," << y;
            if (added)
                colours.insert(colour);
        }
    // colours gains a colour only for a pair's first block. If two pairs shared a colour, the set
    // would be smaller than the map.
    EXPECT_EQ(colours.size(), colourOfPair.size()) << "different chroma pairs give different colours";
}

TEST_F(PcdReaderTest, ResolutionSelectsSizeByItsLowEightBits)
{
    struct Case {
        int32_t resolution;
        int sampleResolution; // which place of the file holds the samples
        int width, height;
    };
    // 256 and 258 have the same low eight bits as 0 and 2. Below, -1 has low eight bits 255, so it
    // is refused like 255 itself.
    const Case cases[] = {
        {0, 0, 192, 128}, {1, 1, 384, 256}, {2, 2, 768, 512}, {256, 0, 192, 128}, {258, 2, 768, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution);
        // Y = 100 only where this resolution's data lies; zero elsewhere.
        ASSERT_EQ(open(makePhotoCd(uniformPhotoCdSamples(c.sampleResolution, 100, 156, 137)),
                       c.resolution),
                  1);
        ASSERT_EQ(reader_.decode(), 1);
        EXPECT_EQ(image_.width(), c.width);
        EXPECT_EQ(image_.height(), c.height);
        EXPECT_EQ(image_.bitsPerPixel(), 24u);
        // The red of the bottom-right pixel is 141 only if the samples came from this resolution's
        // place. The zeroed places would give 0.
        EXPECT_EQ(image_.row(c.height - 1)[3 * (c.width - 1)], 141);
    }
    for (const int32_t refused : {3, 255, -1}) {
        SCOPED_TRACE(testing::Message() << "resolution " << refused);
        // The pack holds data for resolution 2, so the refusal comes from the resolution value
        // alone.
        EXPECT_EQ(open(makePhotoCd(uniformPhotoCdSamples(2, 100, 156, 137)), refused), 0);
        EXPECT_EQ(reader_.decode(), 0);
    }
}

TEST_F(PcdReaderTest, OpenNeedsTheWholeBaseImageAndTheImagePackSignature)
{
    const std::vector<uint8_t> pack = makePhotoCd(uniformPhotoCdSamples(2, 50, 156, 137));
    // Packs that end with the Base image: 0x30000 + 768 x 512 x 1.5 bytes.
    constexpr size_t kBaseImageEnd = 786432;
    std::vector<uint8_t> endsWithBase = pack;
    endsWithBase.resize(kBaseImageEnd);
    std::vector<uint8_t> oneByteShort = pack;
    oneByteShort.resize(kBaseImageEnd - 1);
    std::vector<uint8_t> longer = pack;
    // Padded past the pack's end with 0x55 bytes.
    longer.resize(pack.size() + 4096, 0x55);
    // Zeros throughout, except the signature written one byte past its expected offset.
    std::vector<uint8_t> signatureOneByteLate(pack.size(), 0);
    std::copy_n("PCD_IPI", 7, signatureOneByteLate.begin() + kPhotoCdSignatureOffset + 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int opened;
    };
    const Case cases[] = {
        {"1 MiB", pack, 1},
        {"longer than 1 MiB", longer, 1},
        {"ending with the Base image", endsWithBase, 1},
        {"one byte short of the Base image", oneByteShort, 0},
        {"no signature", makePhotoCd(uniformPhotoCdSamples(2, 50, 156, 137), false), 0},
        {"signature one byte late", signatureOneByteLate, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.bytes, 2), c.opened);
        // decode succeeds exactly when open did.
        EXPECT_EQ(reader_.decode(), c.opened);
    }
}

TEST_F(PcdReaderTest, ReportsEveryRowPairThenTheLastRow)
{
    // progressReports is shared by the tests that record progress, so it is emptied first.
    progressReports().clear();
    ASSERT_EQ(open(makePhotoCd(uniformPhotoCdSamples(0, 1, 2, 3)), 0, recordProgress), 1);
    ASSERT_EQ(reader_.decode(), 1);
    std::vector<int32_t> upperRows;
    // Expected reports are the upper row of each pair: 0, 2, ..., 126, which is 64 rows. The
    // height 128 is passed alongside them.
    for (int32_t r = 0; r < 128; r += 2)
        upperRows.push_back(r);
    EXPECT_TRUE(reportsRows(progressReports(), upperRows, 128));
}

} // namespace

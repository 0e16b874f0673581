/*
 * Checks the PCX reader at two levels. The first is the static unpackLine run-length decoder, fed
 * exact-size buffers. The second is whole files written to a temporary folder, then opened and
 * decoded. Fixture builders make paletted, three-plane 24-bit and low-depth files, and handMade
 * joins raw header fields, compressed bytes and a palette for edge cases. The cases cover the
 * trailing and header palettes, lines shorter or longer than the picture, headers refused at open,
 * and data too short for decode. After a failed decode the reader is closed and its pixel store
 * files are gone.
 */
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "readers/pcx_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// ---- Run-length decoding of one line ------------------------------------

struct LineCase {
    const char* name;
    std::vector<uint8_t> data;
    // Index into data at which decoding of this line starts.
    size_t position;
    // Number of bytes the line must receive.
    size_t lineLength;
    std::vector<uint8_t> line;
    std::optional<size_t> next; // empty: the data ran out
};

TEST(PcxUnpackLine, DecodesRunsAndLiteralsWithinTheData)
{
    // As the cases show, a byte of 0xC0 or more starts a run and its low six bits are the count:
    // 0xC4 gives 4 and 0xFF gives 63. Smaller bytes are literals. When a run is cut, the rest of
    // it is dropped: 0xC5, 7 for a line of 3 returns next = 2.
    const LineCase cases[] = {
        {"literals", {1, 2, 3}, 0, 3, {1, 2, 3}, 3},
        {"run", {0xC4, 9}, 0, 4, {9, 9, 9, 9}, 2},
        {"run then literal", {0xC2, 7, 0x3F}, 0, 3, {7, 7, 0x3F}, 3},
        {"longest run", {0xFF, 5}, 0, 63, std::vector<uint8_t>(63, 5), 2},
        {"run cut at the line end", {0xC5, 7, 1}, 0, 3, {7, 7, 7}, 2},
        {"next line starts after the cut run", {0xC5, 7, 1}, 2, 1, {1}, 3},
        {"0xC0 consumes its value and writes nothing", {0xC0, 9, 4}, 0, 1, {4}, 3},
        {"byte of 0xC0 or more is always a run", {0xC1, 0xD0, 0xC1, 0xFF}, 0, 2, {0xD0, 0xFF}, 4},
        {"starts at the given position", {0, 0, 0xC2, 6}, 2, 2, {6, 6}, 4},
        {"empty line consumes nothing", {1, 2}, 1, 0, {}, 1},
        {"data ends mid-line", {1, 2}, 0, 4, {1, 2, 0, 0}, std::nullopt},
        {"run marker without its value", {1, 0xC3}, 0, 4, {1, 0, 0, 0}, std::nullopt},
        {"position at the end", {1, 2}, 2, 1, {0}, std::nullopt},
        {"no data", {}, 0, 2, {0, 0}, std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized heap copies, so that a read or write outside them is
        // caught by the address sanitizer build.
        std::unique_ptr<uint8_t[]> data(new uint8_t[c.data.size()]);
        std::copy(c.data.begin(), c.data.end(), data.get());
        std::unique_ptr<uint8_t[]> line(new uint8_t[c.lineLength]);
        // Pre-filling with 0xAA shows any byte left unwritten. The cases where the data runs out
        // expect zeros, so the bytes never decoded must be cleared.
        std::fill_n(line.get(), c.lineLength, uint8_t{0xAA});
        // Returns the position just after the bytes used, or nullopt when the data ends before the
        // line is full.
        const std::optional<size_t> next =
            PcxReader::unpackLine(line.get(), c.position, c.lineLength, data.get(), c.data.size());
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(std::vector<uint8_t>(line.get(), line.get() + c.lineLength), c.line);
    }
}

// ---- Whole files --------------------------------------------------------

class PcxReaderTest : public TempFolderTest {
protected:
    // Rewrites the same file name on each call, so the reader and image are reused across cases.
    int open(const std::vector<uint8_t>& bytes, ProgressCallback progress = nullptr)
    {
        const std::string path = temp_.file("picture.pcx");
        writeFileBytes(path, bytes);
        return reader_.open(path.c_str(), image_, progress);
    }

    PcxReader reader_;
    PixelImage image_;
};

// Indices 0 to 255 in a pattern that uses runs, literals and bytes >= 0xC0.
TestPicture makeIndexPicture(int width, int height)
{
    // The left half holds 200 + y, repeated across the half, which gives runs of values of 0xC0
    // and above. The right half holds x x 37 + y, wrapping modulo 256, which gives mostly
    // differing literals.
    TestPicture picture{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>(x < width / 2 ? 200 + y : x * 37 + y));
    return picture;
}

// The colours of `indices` in the fixture palette.
TestPicture coloursOf(const TestPicture& indices, const std::vector<uint8_t>& palette)
{
    TestPicture colours{indices.width, indices.height, 3, {}};
    // Each index selects three bytes of the palette, so the palette must hold 3 x 256 bytes for
    // indices up to 255.
    for (const uint8_t index : indices.pixels)
        colours.pixels.insert(colours.pixels.end(), palette.begin() + 3 * index,
                              palette.begin() + 3 * index + 3);
    return colours;
}

TEST_F(PcxReaderTest, PalettedFilesDecodeToIndicesAndTheTrailingPalette)
{
    // Odd widths have an even bytes-per-line, so every line carries one
    // extra byte that must not reach the picture.
    const std::vector<uint8_t> palette = makePcxPalette();
    for (const int width : {2, 3, 4, 7, 64, 65}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const TestPicture indices = makeIndexPicture(width, 5);
        ASSERT_EQ(open(makePcx(indices, palette)), 1);
        ASSERT_EQ(reader_.decode(), 1);
        EXPECT_EQ(image_.bitsPerPixel(), 8u);
        EXPECT_EQ(image_.paletteSize(), 256);
        // paletteOf must return the whole trailing palette unchanged.
        EXPECT_EQ(paletteOf(image_), palette);
        EXPECT_TRUE(samePicture(pictureOf(image_), coloursOf(indices, palette)));
    }
}

TEST_F(PcxReaderTest, ThreePlaneFilesDecodeTo24BitPixels)
{
    for (const int width : {2, 3, 5, 64}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const TestPicture picture = makeGradientPicture(width, 6);
        ASSERT_EQ(open(makePcx(picture)), 1);
        ASSERT_EQ(reader_.decode(), 1);
        EXPECT_EQ(image_.bitsPerPixel(), 24u);
        EXPECT_TRUE(samePicture(pictureOf(image_), picture));
    }
}

TEST_F(PcxReaderTest, APaletteWithoutItsMarkerByteIsStillTheLast768Bytes)
{
    const std::vector<uint8_t> palette = makePcxPalette();
    const TestPicture indices = makeIndexPicture(6, 4);
    std::vector<uint8_t> bytes = makePcx(indices, palette);
    // The erased byte sits just before the final 768 palette bytes. The file still opens, and the
    // colours still come from the last 768 bytes.
    bytes.erase(bytes.end() - 769); // the 0x0C marker
    ASSERT_EQ(open(bytes), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_TRUE(samePicture(pictureOf(image_), coloursOf(indices, palette)));
}

// A hand-made file: header, compressed bytes and (for depth 8) a palette.
std::vector<uint8_t> handMade(const PcxHeaderFields& header, const std::vector<uint8_t>& data,
                              bool withPalette)
{
    // As the cases below use it, the header fields are xmin, ymin, xmax, ymax, bits per pixel,
    // planes and bytes per line. Width is xmax - xmin + 1, so {0, 0, 3, 1, ...} gives a 4 x 2
    // picture.
    std::vector<uint8_t> bytes = makePcxHeader(header);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (withPalette) {
        const std::vector<uint8_t> palette = makePcxPalette();
        bytes.insert(bytes.end(), palette.begin(), palette.end());
    }
    return bytes;
}

std::vector<uint8_t> rowOf(const PixelImage& image, int y)
{
    // Copies rowBytes bytes of row y.
    return {image.row(y), image.row(y) + image.rowBytes()};
}

TEST_F(PcxReaderTest, ARunPastTheLineEndIsCutAndTheNextLineStartsAfterIt)
{
    // A run of 6 fives for a line of 4, then the second line as literals.
    ASSERT_EQ(open(handMade({0, 0, 3, 1, 8, 1, 4}, {0xC6, 5, 1, 2, 3, 4}, true)), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_EQ(rowOf(image_, 0), (std::vector<uint8_t>{5, 5, 5, 5}));
    EXPECT_EQ(rowOf(image_, 1), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(PcxReaderTest, EightOneBitPlanesAreTakenAsIndices)
{
    // Depth 8 made of 8 planes of 1 bit: the first width bytes of the
    // 8-byte line are the indices.
    const std::vector<uint8_t> lines = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Header: 3 x 2 pixels, 1 bit, 8 planes, 1 byte per line, so a line is 8 bytes. Row 1 starts
    // at the ninth byte, which is why it reads 9, 10, 11.
    ASSERT_EQ(open(handMade({0, 0, 2, 1, 1, 8, 1}, lines, true)), 1);
    ASSERT_EQ(reader_.decode(), 1);
    EXPECT_EQ(rowOf(image_, 0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(rowOf(image_, 1), (std::vector<uint8_t>{9, 10, 11}));
}

TEST_F(PcxReaderTest, LinesShorterThanThePictureLeaveTheRestBlack)
{
    struct Case {
        const char* name;
        PcxHeaderFields header;
        std::vector<uint8_t> data;
        bool withPalette;
        std::vector<uint8_t> firstRow;
    };
    // In the second case, width is 4 with 3 planes of 2 bytes: red 1, 2, green 3, 4, blue 5, 6.
    // That gives the pixels (1,3,5) and (2,4,6), and the last two pixels stay black. With 0 bytes
    // per line nothing is decoded, so the row stays zero.
    const Case cases[] = {
        // One plane of 24 bits: the green and blue planes lie beyond the line.
        {"single 24-bit plane", {0, 0, 2, 1, 24, 1, 3}, {10, 20, 30, 40, 50, 60}, false,
         {10, 0, 0, 20, 0, 0, 30, 0, 0}},
        {"bytes per line below the width, 24 bits", {0, 0, 3, 1, 8, 3, 2},
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}, false, {1, 3, 5, 2, 4, 6, 0, 0, 0, 0, 0, 0}},
        {"bytes per line below the width, 8 bits", {0, 0, 3, 1, 8, 1, 2}, {7, 8, 9, 9}, true,
         {7, 8, 0, 0}},
        {"no bytes per line", {0, 0, 1, 1, 8, 1, 0}, {0x0C}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(handMade(c.header, c.data, c.withPalette)), 1);
        ASSERT_EQ(reader_.decode(), 1);
        EXPECT_EQ(rowOf(image_, 0), c.firstRow);
    }
}

TEST_F(PcxReaderTest, LowDepthsAndEgaPlanesReadWithTheHeaderPalette)
{
    // Sixteen distinct colours, used as the header palette.
    std::vector<uint8_t> sixteen;
    for (int k = 0; k < 16; ++k)
        sixteen.insert(sixteen.end(), {static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k),
                                       static_cast<uint8_t>(k * 7 + 1)});
    const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
    // EGA's colours 0 to 3 and 12, for a file whose header palette is empty.
    std::vector<uint8_t> ega(48, 0);
    const std::vector<uint8_t> egaStart = {0, 0, 0, 0, 0, 0xAA, 0, 0xAA, 0, 0, 0xAA, 0xAA};
    std::copy(egaStart.begin(), egaStart.end(), ega.begin());
    // Bytes 36 to 38 are entry 12, since 36 / 3 = 12.
    ega[36] = 0xFF, ega[37] = 0x55, ega[38] = 0x55;
    // Adding the row number i / width shifts the pattern on each row, so rows differ.
    const auto ramp = [](int width, int height, int levels) {
        TestPicture indices{width, height, 1, {}};
        for (int i = 0; i < width * height; ++i)
            indices.pixels.push_back(static_cast<uint8_t>((i * 5 + i / width) % levels));
        return indices;
    };
    struct Case {
        const char* name;
        TestPicture indices;
        uint8_t bits;
        uint8_t planes;
        std::vector<uint8_t> headerColours;
        std::vector<uint8_t> shownColours; // what index i shows
        const char* variant;
    };
    const Case cases[] = {
        {"1 bit: black and white whatever the header", ramp(11, 3, 2), 1, 1, sixteen, blackWhite,
         "1-bit palette"},
        {"2 bits", ramp(7, 3, 4), 2, 1, sixteen, sixteen, "2-bit palette"},
        {"4 bits", ramp(9, 4, 16), 4, 1, sixteen, sixteen, "4-bit palette"},
        {"EGA: 4 planes of 1 bit", ramp(13, 3, 16), 1, 4, sixteen, sixteen, "4 planes of 1 bit"},
        {"EGA without a header palette", TestPicture{5, 1, 1, {0, 1, 2, 3, 12}}, 1, 4, {}, ega,
         "4 planes of 1 bit"},
        {"one pixel", TestPicture{1, 1, 1, {9}}, 4, 1, sixteen, sixteen, "4-bit palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(makeLowDepthPcx(c.indices, c.bits, c.planes, c.headerColours)), 1);
        // facts().variant names the layout chosen at open, before any decode.
        EXPECT_EQ(reader_.facts().variant, c.variant);
        ASSERT_EQ(reader_.decode(), 1);
        TestPicture expected{c.indices.width, c.indices.height, 3, {}};
        // The expected colours come from shownColours, not from the header. For 1 bit they are
        // black and white.
        for (const uint8_t index : c.indices.pixels)
            expected.pixels.insert(expected.pixels.end(), c.shownColours.begin() + index * 3,
                                   c.shownColours.begin() + index * 3 + 3);
        EXPECT_TRUE(samePicture(pictureOf(image_), expected));
    }
    // A one-pixel 256-colour file.
    ASSERT_EQ(open(makePcx(TestPicture{1, 1, 1, {200}})), 1);
    ASSERT_EQ(reader_.decode(), 1);
    // An 8-bit file keeps the index itself, 200, in the pixel.
    EXPECT_EQ(image_.row(0)[0], 200);
}

TEST_F(PcxReaderTest, HeadersItDoesNotDecodeAreRefusedAtOpen)
{
    // The data is enough for every case, so each refusal comes from the header alone.
    const std::vector<uint8_t> data(64, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrongMaker = handMade({0, 0, 3, 3, 8, 1, 4}, data, true);
    // The first byte is the manufacturer byte the reader checks.
    wrongMaker[0] = 11;
    const Case cases[] = {
        {"manufacturer 11", wrongMaker},
        {"32 bits in 4 planes", handMade({0, 0, 3, 3, 8, 4, 4}, data, false)},
        {"64 colours in 3 planes of 2 bits", handMade({0, 0, 3, 3, 2, 3, 4}, data, false)},
        {"5 bits in 5 planes", handMade({0, 0, 3, 3, 1, 5, 4}, data, false)},
        {"shorter than the header", std::vector<uint8_t>(127, 10)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.bytes), 0);
        EXPECT_EQ(reader_.decode(), 0);
    }
}

TEST_F(PcxReaderTest, MissingOrShortDataFailsDecodeWithoutAFinalReport)
{
    // Cutting the last 5 bytes leaves the final line unfinished.
    const std::vector<uint8_t> rgb = makePcx(makeGradientPicture(8, 3));
    const std::vector<uint8_t> cutRgb(rgb.begin(), rgb.end() - 5);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Every header here is accepted at open, so only decode fails. 65536 x 65536 pixels at 3 bytes
    // each would need 12884901888 bytes.
    const Case cases[] = {
        {"24-bit data ends inside the last line", cutRgb},
        {"256-colour file of 896 bytes", handMade({0, 0, 3, 3, 8, 1, 4}, {}, true)},
        {"256-colour file without room for its palette",
         handMade({0, 0, 3, 3, 8, 1, 4}, std::vector<uint8_t>(100, 1), false)},
        {"24-bit file of the header alone", handMade({0, 0, 3, 3, 8, 3, 4}, {}, false)},
        {"xmax below xmin", handMade({9, 0, 3, 3, 8, 3, 4}, std::vector<uint8_t>(64, 1), false)},
        {"ymax below ymin", handMade({0, 9, 3, 3, 8, 1, 4}, std::vector<uint8_t>(64, 1), true)},
        {"65536 x 65536, 24 bits",
         handMade({0, 0, 65535, 65535, 8, 3, 2}, std::vector<uint8_t>(64, 1), false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progressReports().clear();
        ASSERT_EQ(open(c.bytes, recordProgress), 1);
        EXPECT_EQ(reader_.decode(), 0);
        // After a failed decode the reader is closed, so a second decode also returns 0.
        EXPECT_EQ(reader_.decode(), 0) << "decode ends closed";
        image_.release();
        // Releasing the image leaves no pixel store files behind in the temporary folder.
        EXPECT_TRUE(temp_.pixelStoreFiles().empty()) << "the compressed data store is gone";
        for (const ProgressReport& report : progressReports())
            EXPECT_LT(report.row, 2) << "only whole rows are reported";
    }
}

} // namespace

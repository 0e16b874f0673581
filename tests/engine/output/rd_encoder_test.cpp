// The default encoder end to end: what it writes decodes through libjpeg in
// every mode, chooses its subsampling by the picture, does not depend on
// how many threads share the work, and leaves the plain encoder's bytes as
// they were.
#include "format_fixtures.h"
#include "image_fixtures.h"
#include "output/huffman_table.h"
#include "output/overshoot_deringing.h"
#include "output/rd_encoder.h"
#include "picture_rows.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <jpeglib.h>

namespace {

// Gradients with fine grain: smooth colour, as in a photograph.
TestPicture makePhotoLikePicture(int width, int height)
{
    return makeGrainyPicture(width, height, 16);
}

// A dithered picture in a palette of saturated colours, as a palette BMP
// or a screenshot has: sharp colour edges everywhere.
TestPicture makePalettePicture(int width, int height)
{
    static const uint8_t palette[6][3] = {{255, 0, 0},   {0, 160, 0},   {0, 0, 255},
                                          {255, 255, 0}, {255, 255, 255}, {40, 40, 40}};
    TestPicture picture{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int wanted = (x / 24 + y / 16) % 6;
            const int index = ((x ^ y) & 1) != 0 ? wanted : (wanted + 1) % 6;
            std::copy(palette[index], palette[index] + 3, picture.row(y) + 3 * x);
        }
    return picture;
}

struct JpegHeader {
    int components = 0;
    int lumaAcross = 0;
    int lumaDown = 0;
    bool progressive = false;
    bool baseline = false; // a SOF0 frame
};

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

JpegHeader readHeader(const std::vector<uint8_t>& bytes)
{
    JpegHeader header;
    jpeg_decompress_struct decompressor;
    ErrorJump error;
    decompressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<ErrorJump*>(common->err)->jump, 1);
    };
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&decompressor);
        return {};
    }
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decompressor, TRUE);
    header.components = decompressor.num_components;
    header.lumaAcross = decompressor.comp_info[0].h_samp_factor;
    header.lumaDown = decompressor.comp_info[0].v_samp_factor;
    header.progressive = decompressor.progressive_mode != 0;
    jpeg_destroy_decompress(&decompressor);
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
            header.baseline = true;
    return header;
}

class RdEncoderTest : public TempFolderTest {
protected:
    ConversionReport convert(const TestPicture& picture, ConversionRequest request)
    {
        const std::string source = temp_.file("source.png");
        PngFixtureOptions png;
        png.colourType = picture.channels == 1 ? 0 : 2;
        writeFileBytes(source, makePng(picture, png));
        request.sourcePath = source;
        request.destinationPath = temp_.file("out.jpg");
        std::filesystem::remove(request.destinationPath);
        return convertImage(request);
    }
    std::vector<uint8_t> output() { return readFileBytes(temp_.file("out.jpg")); }
    TestPicture decoded() { return decodeJpegFixture(temp_.file("out.jpg")); }
};

// Every mode decodes through libjpeg to the picture, with the frame it
// says, odd sizes included (partial blocks and MCUs at the edges).
TEST_F(RdEncoderTest, EveryModeDecodesThroughLibjpeg)
{
    struct Case {
        ChromaSubsampling subsampling;
        bool progressive;
        int lumaAcross, lumaDown;
        const char* name;
    };
    const Case cases[] = {
        {ChromaSubsampling::none, false, 1, 1, "4:4:4"},
        {ChromaSubsampling::across, false, 2, 1, "4:2:2"},
        {ChromaSubsampling::both, false, 2, 2, "4:2:0"},
        {ChromaSubsampling::both, true, 2, 2, "4:2:0"},
        {ChromaSubsampling::none, true, 1, 1, "4:4:4"},
    };
    const TestPicture picture = makePhotoLikePicture(203, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.progressive ? " progressive" : ""));
        ConversionRequest request;
        request.quality = 90;
        request.smoothing = 0;
        request.subsampling = c.subsampling;
        request.progressive = c.progressive;
        const ConversionReport report = convert(picture, request);
        ASSERT_EQ(report.result, kConverted);
        EXPECT_EQ(report.subsampling, c.name);
        const JpegHeader header = readHeader(output());
        EXPECT_EQ(header.components, 3);
        EXPECT_EQ(header.lumaAcross, c.lumaAcross);
        EXPECT_EQ(header.lumaDown, c.lumaDown);
        EXPECT_EQ(header.progressive, c.progressive);
        EXPECT_EQ(header.baseline, !c.progressive);
        const TestPicture back = decoded();
        ASSERT_EQ(back.width, picture.width);
        ASSERT_EQ(back.height, picture.height);
        EXPECT_GT(psnr(back, picture), 30.0);
    }
    // Gray stays one component, at full quality close to lossless.
    const TestPicture gray = makeGradientPicture(45, 33, 1);
    ConversionRequest request;
    request.quality = 100;
    request.smoothing = 0;
    ASSERT_EQ(convert(gray, request).subsampling, "gray");
    EXPECT_EQ(readHeader(output()).components, 1);
    EXPECT_GT(psnr(decoded(), gray), 45.0);
}

// Progressive scans carry the same levels as the baseline file, every
// component's AC whole, in fewer bytes than libjpeg's standard script: the
// trellis leaves mostly ones and empty blocks, for which that script's
// refinement scans cost more than they save, and a smooth picture's blocks
// are mostly empty, which a scan of the right band codes in a few symbols.
// From quality 90, where refinement can pay, the standard script is tried
// too and kept when smaller.
TEST_F(RdEncoderTest, ProgressiveScansKeepTheLevelsInFewerBytesThanTheStandardScript)
{
    struct Case {
        const char* name;
        TestPicture picture;
        int quality;
        double mostOfStandard; // bytes / the standard script's
    };
    const Case cases[] = {
        {"smooth colour gradient", makeGradientPicture(320, 200), 75, 0.9},
        {"gray gradient", makeGradientPicture(320, 200, 1), 75, 0.9},
        {"grainy picture", makePhotoLikePicture(320, 200), 75, 1.0},
        {"grainy picture at quality 95", makePhotoLikePicture(320, 200), 95, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRequest request;
        request.quality = c.quality;
        ASSERT_EQ(convert(c.picture, request).result, kConverted);
        const std::vector<uint8_t> standard = withStandardProgression(output());
        const TestPicture baselinePixels = decoded();
        request.progressive = true;
        ASSERT_EQ(convert(c.picture, request).result, kConverted);
        ASSERT_TRUE(readHeader(output()).progressive);
        EXPECT_EQ(decoded().pixels, baselinePixels.pixels);
        EXPECT_LE(static_cast<double>(output().size()), c.mostOfStandard * static_cast<double>(standard.size()));
    }
}

TEST_F(RdEncoderTest, KeepsEveryColourSampleOfAPalettePictureAndHalvesAPhotographs)
{
    ConversionRequest request;
    request.quality = 75;
    EXPECT_EQ(convert(makePalettePicture(240, 160), request).subsampling, "4:4:4");
    EXPECT_EQ(readHeader(output()).lumaAcross, 1);
    EXPECT_EQ(convert(makePhotoLikePicture(240, 160), request).subsampling, "4:2:0");
    EXPECT_EQ(readHeader(output()).lumaAcross, 2);
    // Near-lossless output keeps every sample.
    request.quality = 99;
    const ConversionReport nearLossless = convert(makePhotoLikePicture(240, 160), request);
    EXPECT_EQ(nearLossless.subsampling, "4:4:4");
    EXPECT_EQ(nearLossless.subsamplingReason, "quality 98 and up");

    // A JPEG that halved its chroma has no finer colour to keep; one that
    // kept every sample is looked at.
    struct Case {
        int lumaSampling;
        const char* expected;
        const char* reason;
    };
    const Case cases[] = {{2, "4:2:0", "source halved its colour"}, {1, "4:4:4", "sharp colour edges"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lumaSampling << "x" << c.lumaSampling);
        request.sourcePath = temp_.file("palette.jpg");
        writeJpegFixture(request.sourcePath, makePalettePicture(240, 160),
                         {.horizontalSampling = c.lumaSampling, .verticalSampling = c.lumaSampling});
        request.destinationPath = temp_.file("out.jpg");
        request.quality = 75;
        const ConversionReport report = convertImage(request);
        EXPECT_EQ(report.subsampling, c.expected);
        EXPECT_EQ(report.subsamplingReason, c.reason);
    }
}

// A line of text in a dot-matrix font, each character 5 x 7 on a 6 x 10
// grid, its strokes in `ink`: as a terminal or a web page shows it.
void drawText(TestPicture& picture, int left, int top, int characters, const uint8_t ink[3])
{
    uint32_t state = 12345;
    for (int c = 0; c < characters; ++c)
        for (int y = 0; y < 7; ++y) {
            state = state * 1103515245 + 12345;
            const uint32_t row = state >> 27; // 5 bits of the character's row
            for (int x = 0; x < 5; ++x)
                if ((row >> x & 1) != 0)
                    std::copy(ink, ink + 3, picture.row(top + y) + 3 * (left + 6 * c + x));
        }
}

TestPicture filled(int width, int height, const uint8_t colour[3])
{
    TestPicture picture{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int i = 0; i < width * height; ++i)
        std::copy(colour, colour + 3, picture.pixels.data() + 3 * i);
    return picture;
}

// Colour detail decides where it is, not how much of it there is: one
// line of coloured text on a grey screen or a small logo keeps every
// colour sample, while photographs, and text without colour, are halved.
TEST_F(RdEncoderTest, KeepsColourDetailWhereverItIs)
{
    static const uint8_t screen[3] = {30, 30, 30}, light[3] = {200, 200, 200}, green[3] = {78, 201, 78},
                         red[3] = {224, 32, 32};
    TestPicture terminal = filled(400, 240, screen);
    for (int line = 0; line < 20; ++line)
        drawText(terminal, 4, 4 + 10 * line, 60, light);
    TestPicture prompt = terminal;
    drawText(prompt, 4, 224, 20, green);
    TestPicture logo = makeGradientPicture(400, 240);
    for (int y = 200; y < 230; ++y)
        for (int x = 330; x < 390; ++x)
            if ((x / 6 + y / 6) % 3 != 0)
                std::copy(red, red + 3, logo.row(y) + 3 * x);
    struct Case {
        const char* name;
        TestPicture picture;
        const char* expected;
        const char* reason; // as the report words it
    };
    const Case cases[] = {
        {"grey screen with a line of green text", prompt, "4:4:4", "coloured detail"},
        {"grey screen with grey text only", terminal, "4:2:0", "soft colour"},
        {"a red logo in a corner of a gradient", logo, "4:4:4", "coloured detail"},
        {"a palette picture", makePalettePicture(240, 160), "4:4:4", "sharp colour edges"},
        {"photo-like noise", makePhotoLikePicture(400, 240), "4:2:0", "soft colour"},
    };
    ConversionRequest request;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionReport report = convert(c.picture, request);
        EXPECT_EQ(report.subsampling, c.expected);
        EXPECT_EQ(report.subsamplingReason, c.reason);
        // Every choice decodes through libjpeg to the picture.
        EXPECT_GT(psnr(decoded(), c.picture), 20.0);
    }
}

// Halved colour is stretched back by the decoder's triangle filter; the
// encoder sharpens the halved samples for it, so that colour edges come
// back closer to the picture than plain averages do (the plain encoder,
// whose luma at quality 100 is as exact, shows what averaging alone gives).
TEST_F(RdEncoderTest, HalvedColourComesBackSharperThanPlainAveraging)
{
    static const uint8_t colours[4][3] = {{220, 40, 40}, {40, 60, 210}, {50, 180, 70}, {230, 210, 40}};
    TestPicture stripes{203, 141, 3, std::vector<uint8_t>(size_t(203) * 141 * 3)};
    for (int y = 0; y < stripes.height; ++y)
        for (int x = 0; x < stripes.width; ++x)
            std::copy(colours[(x / 7 + y / 11) % 4], colours[(x / 7 + y / 11) % 4] + 3, stripes.row(y) + 3 * x);
    ConversionRequest request;
    request.quality = 100;
    request.smoothing = 0;
    request.subsampling = ChromaSubsampling::both;
    ASSERT_EQ(convert(stripes, request).subsampling, "4:2:0");
    const double sharpened = psnr(decoded(), stripes);
    request.fast = true;
    request.subsampling = ChromaSubsampling::automatic;
    ASSERT_EQ(convert(stripes, request).result, kConverted);
    const double averaged = psnr(decoded(), stripes);
    // Saturated colours limit how far the halved samples can be pushed (a
    // decoder clamps them); still half a decibel is a tenth less squared
    // error over the whole picture.
    EXPECT_GT(sharpened, averaged + 0.5);
}

// The same picture at the same quality: fewer bytes than the plain
// encoder, and the plain encoder's bytes unchanged behind `fast`.
TEST_F(RdEncoderTest, FastIsThePlainEncoderByteForByte)
{
    const TestPicture picture = makePhotoLikePicture(180, 140);
    ConversionRequest request;
    request.fast = true;
    ASSERT_EQ(convert(picture, request).subsampling, "4:2:0");
    const std::vector<uint8_t> fast = output();
    ASSERT_EQ(ConvertToJpeg(temp_.file("source.png").c_str(), temp_.file("plain.jpg").c_str(), 0,
                            request.quality, 1, request.smoothing),
              kConverted);
    EXPECT_EQ(fast, readFileBytes(temp_.file("plain.jpg")));
    EXPECT_EQ(fast, encodeJpegFixture(picture, {.quality = request.quality,
                                                .smoothing = request.smoothing,
                                                .optimise = true}));

    request.fast = false;
    ASSERT_EQ(convert(picture, request).result, kConverted);
    EXPECT_LT(output().size(), fast.size());

    // The plain encoder takes neither a subsampling nor progressive scans.
    request.fast = true;
    request.progressive = true;
    EXPECT_EQ(convert(picture, request).result, kInvalidArguments);
}

// The Huffman tables a file carries (DHT), by class and number: 0x00 and
// 0x01 DC, 0x10 and 0x11 AC.
std::map<int, HuffmanTable> huffmanTablesOf(const std::vector<uint8_t>& bytes)
{
    std::map<int, HuffmanTable> tables;
    for (size_t i = 2; i + 4 < bytes.size() && bytes[i] == 0xFF && bytes[i + 1] != 0xDA;) {
        const size_t length = size_t{bytes[i + 2]} << 8 | bytes[i + 3];
        if (bytes[i + 1] == 0xC4) {
            for (size_t at = i + 4; at < i + 2 + length;) {
                HuffmanTable table;
                size_t total = 0;
                for (int bits = 1; bits <= 16; ++bits) {
                    table.counts[static_cast<size_t>(bits)] = bytes[at + static_cast<size_t>(bits)];
                    total += bytes[at + static_cast<size_t>(bits)];
                }
                table.symbols.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 17),
                                     bytes.begin() + static_cast<ptrdiff_t>(at + 17 + total));
                tables[bytes[at]] = table;
                at += 17 + total;
            }
        }
        i += 2 + length;
    }
    return tables;
}

// Without optimising, the file carries the standard tables, which the
// trellis priced its choices with: larger, and still the same picture.
TEST_F(RdEncoderTest, WithoutOptimisingItWritesTheStandardTables)
{
    const TestPicture picture = makePhotoLikePicture(200, 120);
    ConversionRequest request;
    ASSERT_EQ(convert(picture, request).result, kConverted);
    const std::vector<uint8_t> optimised = output();
    const TestPicture fitted = decoded();
    request.optimise = false;
    ASSERT_EQ(convert(picture, request).result, kConverted);
    const std::vector<uint8_t> standard = output();
    EXPECT_GT(standard.size(), optimised.size());
    EXPECT_GT(psnr(decoded(), fitted), 40.0);

    const std::map<int, HuffmanTable> tables = huffmanTablesOf(standard);
    const HuffmanTables& expected = standardHuffmanTables();
    ASSERT_EQ(tables.size(), 4u);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(tables.at(static_cast<int>(t)).counts, expected.dc[t].counts);
        EXPECT_EQ(tables.at(static_cast<int>(t)).symbols, expected.dc[t].symbols);
        EXPECT_EQ(tables.at(0x10 + static_cast<int>(t)).counts, expected.ac[t].counts);
        EXPECT_EQ(tables.at(0x10 + static_cast<int>(t)).symbols, expected.ac[t].symbols);
    }
    EXPECT_NE(huffmanTablesOf(optimised).at(0x10).counts, expected.ac[0].counts);
}

// The largest levels there are (a checkerboard at quality 100: AC levels
// near 1020, eleven-bit DC differences) are coded and decoded exactly.
TEST_F(RdEncoderTest, CodesTheLargestLevels)
{
    TestPicture board{64, 40, 1, std::vector<uint8_t>(64 * 40)};
    for (int y = 0; y < board.height; ++y)
        for (int x = 0; x < board.width; ++x)
            board.row(y)[x] = ((x + y) & 1) != 0 || x >= 48 ? 255 : 0;
    ConversionRequest request;
    request.quality = 100;
    request.smoothing = 0;
    ASSERT_EQ(convert(board, request).result, kConverted);
    EXPECT_GT(psnr(decoded(), board), 35.0);
}

// Readers hand their rows over in different bands (a PNG row by row, a
// bottom-up BMP all at once at its end): the encoder's own bands decide,
// so the bytes are the same.
TEST_F(RdEncoderTest, TheBytesDoNotDependOnHowTheReaderHandsOverItsRows)
{
    const TestPicture picture = makePhotoLikePicture(150, 99);
    ConversionRequest request;
    ASSERT_EQ(convert(picture, request).result, kConverted);
    const std::vector<uint8_t> fromPng = output();
    const std::string bmp = temp_.file("source.bmp");
    writeFileBytes(bmp, makeBmp(picture));
    request.sourcePath = bmp;
    request.destinationPath = temp_.file("from_bmp.jpg");
    ASSERT_EQ(convertImage(request).result, kConverted);
    EXPECT_EQ(readFileBytes(request.destinationPath), fromPng);
}

// Bands are coded on any number of threads in any order, from rows handed
// over as they come or from planes held whole: the same bytes every time.
TEST(RdEncoderThreadsTest, TheBytesDoNotDependOnTheThreadsNorOnHowTheRowsArrive)
{
    const TestPicture picture = makePhotoLikePicture(333, 251);
    PictureRows rows(picture);
    ConvertedYccRows converted(rows, 10);
    YccPlanes planes;
    ASSERT_TRUE(readYccPlanes(converted, planes));
    for (const ChromaSubsampling subsampling :
         {ChromaSubsampling::none, ChromaSubsampling::both, ChromaSubsampling::automatic}) {
        SCOPED_TRACE(subsamplingName(subsampling));
        RdSettings settings;
        settings.subsampling = subsampling;
        settings.threads = 1;
        const auto single = encodeRd(planes, settings);
        ASSERT_TRUE(single);
        for (const int threads : {2, 5}) {
            settings.threads = threads;
            const auto several = encodeRd(planes, settings);
            ASSERT_TRUE(several);
            EXPECT_EQ(single->bytes, several->bytes) << threads << " threads";
            PictureRows again(picture);
            ConvertedYccRows streamed(again, 10);
            const auto fromRows = encodeRd(streamed, settings);
            ASSERT_TRUE(fromRows);
            EXPECT_EQ(single->bytes, fromRows->bytes) << threads << " threads, rows as they come";
        }
    }
}

TEST(OvershootDeringingTest, MovesOnlySaturatedSamplesAndOnlyOutwards)
{
    // Black text on white: a stroke two samples wide down the block.
    float block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = (i % 8 == 3 || i % 8 == 4) ? -128.f : 127.f;
    float dering[64];
    std::copy(block, block + 64, dering);
    deringSaturatedEdges(dering, 8);
    bool raised = false;
    for (int i = 0; i < 64; ++i) {
        if (block[i] == 127.f) {
            EXPECT_GE(dering[i], 127.f);
            EXPECT_LE(dering[i], 127.f + 16.f);
            raised = raised || dering[i] > 127.f;
        } else {
            EXPECT_LE(dering[i], -128.f);
        }
    }
    EXPECT_TRUE(raised);
    // The samples next to the stroke rise least: the bump continues the edge.
    EXPECT_LT(dering[2], dering[0]);

    // A block all white, or with nothing saturated, has nothing to hide.
    for (const float level : {127.f, 20.f}) {
        float flat[64];
        std::fill(flat, flat + 64, level);
        deringSaturatedEdges(flat, 8);
        for (float sample : flat)
            EXPECT_EQ(sample, level);
    }
}

} // namespace

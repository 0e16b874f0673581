// The readers that hand decoding to a codec library (HEIF through libheif,
// WebP through libwebp, GIF through giflib), each checked against the
// picture its fixture was encoded from, through the reader chain and
// through both conversion entries.
#include "codec_fixtures.h"
#include "decoded_picture.h"
#include "input/input_file.h"
#include "readers/reader_chain.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Result of one load through the reader chain. When open or decode fails, `decoded` stays false
// and `picture` stays empty, but `facts` is still filled from whatever the reader learned before
// failing, so the tests can inspect it either way.
struct Loaded {
    bool decoded = false;
    TestPicture picture; // as stored: 32-bit pictures keep alpha first
    PictureFacts facts;
};

// `picture` (3 channels) as shown under an orientation numbered as in
// Exif: 1 as it is, 6 turned a quarter clockwise, 3 half round, 2 mirrored.
TestPicture turned(const TestPicture& picture, int orientation)
{
    // Orientation 6 swaps the sides, so a 64 x 32 picture becomes 32 x 64. Orientations 1, 2 and 3
    // keep the size. The pixel buffer is sized from the source, which is only right for the
    // 3-channel pictures this helper expects.
    const bool quarter = orientation == 6;
    TestPicture upright{quarter ? picture.height : picture.width, quarter ? picture.width : picture.height, 3,
                        std::vector<uint8_t>(picture.pixels.size())};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Under 6, stored pixel (x, y) goes to column height-1-y. For a 64 x 32 picture, the
            // stored top-left (0, 0) lands at (31, 0), the top-right corner, which is a quarter
            // turn clockwise. Orientations 3 and 2 mirror the column; 1 keeps it.
            const int toX = orientation == 6                     ? picture.height - 1 - y
                            : orientation == 3 || orientation == 2 ? picture.width - 1 - x
                                                                   : x;
            // Only 6 and 3 move the row: 6 sends it to x (the stored column), 3 flips it to
            // height-1-y. Orientations 2 and 1 keep it.
            const int toY = orientation == 6 ? x : orientation == 3 ? picture.height - 1 - y : y;
            // Each stored RGB pixel is written exactly once, so every output pixel is filled as
            // long as the orientation is one of 1, 2, 3 or 6.
            std::copy_n(picture.pixel(x, y), 3, upright.row(toY) + toX * 3);
        }
    return upright;
}

// Each fixture is written to one fixed path in the test's temporary folder. A source overwrites
// the one before it, so cases run one after another without leaving files behind.
class LibraryReadersTest : public TempFolderTest {
protected:
    // Rewrites the same source path every call, so the returned path always holds the latest
    // bytes.
    std::string source(const std::vector<uint8_t>& bytes)
    {
        // writeFileBytes replaces the earlier contents of path_, which is why load, convert and
        // convertLikeTheWindow can each take raw bytes.
        writeFileBytes(path_, bytes);
        return path_;
    }

    // Through the reader chain, as the conversions find the reader.
    Loaded load(const std::vector<uint8_t>& bytes)
    {
        // Opens the file as the conversions do, then asks readerFor to pick the reader. That way
        // the format detection is tested along with the decoding.
        InputFile input;
        Loaded loaded;
        if (!input.open(source(bytes).c_str())) {
            ADD_FAILURE() << "the source cannot be opened";
            return loaded;
        }
        // A null reader means no reader recognised the bytes; the failure is recorded and an
        // undecoded result is returned.
        const auto reader = readerFor(input);
        if (!reader) {
            ADD_FAILURE() << "no reader recognises the file";
            return loaded;
        }
        PixelImage image;
        // The && short-circuits, so decode is called only after open returned 1. A failed open
        // never reaches the decode step.
        loaded.decoded = reader->open(input, image, nullptr) == 1 && reader->decode() == 1;
        // Facts are read whether or not decoding succeeded, so a failed case still shows what the
        // reader had found.
        loaded.facts = reader->facts();
        if (loaded.decoded)
            loaded.picture = pictureOf(image);
        return loaded;
    }

    // Converts through convertImage at quality 95; the JPEG's pixels, or an
    // empty picture when the conversion failed.
    TestPicture convert(const std::vector<uint8_t>& bytes, ConversionReport& report,
                        bool salvage = false)
    {
        // Quality 95 with smoothing off keeps the JPEG close to its source, so the PSNR thresholds
        // mostly measure the reader.
        ConversionRequest request;
        request.sourcePath = source(bytes);
        request.destinationPath = output_;
        request.quality = 95;
        request.smoothing = 0;
        request.salvage = salvage;
        report = convertImage(request);
        TestPicture written;
        // Only a converted result is decoded back; any other result leaves `written` empty, and
        // its channels and sizes read as zero.
        if (report.result == kConverted)
            written = decodeJpegFixture(output_);
        // Deleting the output keeps each case from seeing an earlier case's JPEG and leaves the
        // folder empty at the end.
        std::remove(output_.c_str());
        return written;
    }

    // The window's entry.
    int convertLikeTheWindow(const std::vector<uint8_t>& bytes)
    {
        // Only the integer result code matters here; the output is deleted straight away like the
        // other entry's.
        const int result = ConvertToJpeg(source(bytes).c_str(), output_.c_str(), 0, 90, 1, 0);
        std::remove(output_.c_str());
        return result;
    }

    // temp_ belongs to the TempFolderTest base, which is built before these members, so the folder
    // exists when these paths are made.
    const std::string path_ = temp_.file("source");
    const std::string output_ = temp_.file("out.jpg");
};

// The RGB picture an RGBA one shows over white.
TestPicture overWhite(const TestPicture& rgba)
{
    // Expects 4 channels with alpha last. shown() reorders a stored alpha-first picture before
    // calling here.
    TestPicture rgb{rgba.width, rgba.height, 3, {}};
    for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
        // Blends towards white with rounding to nearest. For a sample of 100 at alpha 128: (12800
        // + 32385 + 127) / 255 = 177. Alpha 255 gives the sample itself, and alpha 0 gives 255.
        const int alpha = rgba.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            rgb.pixels.push_back(
                static_cast<uint8_t>((rgba.pixels[i + c] * alpha + 255 * (255 - alpha) + 127) / 255));
    }
    return rgb;
}

// The colours a picture of indices shows through `palette`, with `transparent`
// white; `screen` places it at (left, top) on a white screen of that size.
TestPicture coloursOf(const TestPicture& indices, const std::vector<uint8_t>& palette,
                      int transparent = -1, int screenWidth = 0, int screenHeight = 0, int left = 0,
                      int top = 0)
{
    // Without a screen size, the picture is the size of the indices. With one, the uncovered part
    // stays white as a browser shows it.
    TestPicture rgb{screenWidth > 0 ? screenWidth : indices.width,
                    screenHeight > 0 ? screenHeight : indices.height, 3, {}};
    // Filling with 255 first makes every pixel white that is transparent or outside the frame.
    rgb.pixels.assign(static_cast<size_t>(rgb.width) * rgb.height * 3, 255);
    for (int y = 0; y < indices.height; ++y)
        for (int x = 0; x < indices.width; ++x) {
            // The index is compared with an int, so the default of -1 never matches a byte and
            // every pixel is painted.
            const uint8_t index = indices.pixel(x, y)[0];
            // Each palette entry is three bytes, so index i starts at byte 3i. The frame must fit
            // inside the screen at (left, top).
            if (index != transparent)
                std::copy_n(palette.begin() + index * 3, 3, rgb.row(top + y) + (left + x) * 3);
        }
    return rgb;
}

// Indices of a smooth ramp through the table, with `transparent` in the right half.
TestPicture makeIndexPicture(int width, int height, int transparent = -1)
{
    // Indices run from 1 to 200 and never reach 0. That leaves index 0 free to be the transparent
    // one (see `holed`).
    TestPicture indices{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.pixels.push_back(transparent >= 0 && x >= width / 2
                                         ? static_cast<uint8_t>(transparent)
                                         : static_cast<uint8_t>((x + y * 2) % 200 + 1));
    return indices;
}

// The pixels of a 32-bit picture over white, or the picture itself.
TestPicture shown(const TestPicture& stored)
{
    // Only 32-bit pictures carry alpha; 1- and 3-channel pictures are compared as they are.
    if (stored.channels != 4)
        return stored;
    // Rotating each 4-byte pixel left by one turns stored A, R, G, B into R, G, B, A, the order
    // overWhite reads.
    TestPicture rgba = stored;
    for (size_t i = 0; i < rgba.pixels.size(); i += 4)
        std::rotate(rgba.pixels.begin() + i, rgba.pixels.begin() + i + 1, rgba.pixels.begin() + i + 4);
    return overWhite(rgba);
}

// One decoding case. `format` and `variant` are the strings the reader reports in its facts, and
// `alpha` is whether it says the picture has transparency.
struct FormatCase {
    const char* name;
    std::vector<uint8_t> bytes;
    TestPicture expected; // RGB, over white where transparent
    // INFINITY demands an exact match: the check passes only where psnr gives infinity, as it does
    // for the lossless formats.
    double minimumPsnr;
    const char* format;
    const char* variant;
    bool alpha;
};

// Every case is decoded through the reader chain, then converted through both entries. The
// reported format, variant, alpha and orientation are checked along with the pixels.
TEST_F(LibraryReadersTest, EveryKindDecodesCloseToThePictureItWasMadeFromAndConverts)
{
    const TestPicture rgb = makeGradientPicture(64, 48, 3);
    // The right half gets alpha 0, so over white it must come out pure white whatever its colour
    // samples were.
    TestPicture rgba = makeGradientPicture(64, 48, 4);
    for (int y = 0; y < rgba.height; ++y)
        for (int x = rgba.width / 2; x < rgba.width; ++x)
            rgba.row(y)[x * 4 + 3] = 0; // the right half fully transparent
    const std::vector<uint8_t> palette = makeGifPalette();
    const TestPicture indices = makeIndexPicture(64, 48);
    // `holed` uses index 0 as its transparent index, and makeIndexPicture never gives that index
    // to the visible half.
    const TestPicture holed = makeIndexPicture(64, 48, 0);
    const TestPicture small = makeIndexPicture(30, 20);
    // HEVC codes whole 8x8 blocks and crops; libheif's size limit must not
    // take the coded size for the picture's.
    const TestPicture odd = makeGradientPicture(61, 45, 3);
    // Used for the lossless formats and for GIF, whose palette colours come back exactly.
    const double exact = INFINITY;

    const FormatCase cases[] = {
        {"HEIC", makeHeif(rgb), rgb, 30, "HEIF", "HEIC", false},
        {"HEIC 10-bit", makeHeif(rgb, {.bitDepth = 10}), rgb, 30, "HEIF", "HEIC 10-bit", false},
        {"HEIC of an odd size", makeHeif(odd), odd, 30, "HEIF", "HEIC", false},
        {"HEIC with alpha", makeHeif(rgba), overWhite(rgba), 25, "HEIF", "HEIC with alpha", true},
        {"AVIF", makeHeif(rgb, {.codec = HeifCodec::av1}), rgb, 30, "HEIF", "AVIF", false},
        {"AVIF with alpha", makeHeif(rgba, {.codec = HeifCodec::av1}), overWhite(rgba), 25, "HEIF",
         "AVIF with alpha", true},
        {"AVIF of an odd size", makeHeif(odd, {.codec = HeifCodec::av1}), odd, 30, "HEIF", "AVIF", false},
        {"WebP lossy", makeWebp(rgb), rgb, 30, "WebP", "lossy", false},
        {"WebP lossy with alpha", makeWebp(rgba), overWhite(rgba), 28, "WebP", "lossy with alpha", true},
        {"WebP lossless", makeWebp(rgb, {.lossless = true}), rgb, exact, "WebP", "lossless", false},
        {"WebP lossless with alpha", makeWebp(rgba, {.lossless = true}), overWhite(rgba), exact,
         "WebP", "lossless with alpha", true},
        {"GIF", makeGif({{indices}}, {.palette = palette}), coloursOf(indices, palette), exact, "GIF",
         "opaque", false},
        {"GIF interlaced", makeGif({{indices, 0, 0, -1, true}}, {.palette = palette}),
         coloursOf(indices, palette), exact, "GIF", "opaque, interlaced", false},
        {"GIF transparent index", makeGif({{holed, 0, 0, 0}}, {.palette = palette}),
         coloursOf(holed, palette, 0), exact, "GIF", "transparent", true},
        {"GIF frame inside the screen",
         makeGif({{small, 20, 10}}, {.screenWidth = 64, .screenHeight = 48, .palette = palette}),
         coloursOf(small, palette, -1, 64, 48, 20, 10), exact, "GIF", "transparent", true},
    };
    // Each case checks the reader's facts and pixels first, and only then the two conversion
    // entries.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        ASSERT_TRUE(loaded.decoded);
        EXPECT_EQ(loaded.facts.format, c.format);
        EXPECT_EQ(loaded.facts.variant, c.variant);
        EXPECT_EQ(loaded.facts.alpha, c.alpha);
        // None of these fixtures is turned, so the reader must report orientation 1.
        EXPECT_EQ(loaded.facts.orientation, 1);
        // shown() reorders and blends 32-bit results, so alpha pictures are compared over white
        // like their expected pictures.
        EXPECT_GE(psnr(shown(loaded.picture), c.expected), c.minimumPsnr);

        ConversionReport report;
        const TestPicture written = convert(c.bytes, report);
        EXPECT_EQ(report.result, kConverted);
        EXPECT_EQ(report.format, c.format);
        // The JPEG re-encode loses detail. The bar is the case's PSNR capped at 30, less 3: 27 for
        // exact cases, 22 for alpha cases with a minimum of 25.
        EXPECT_GE(psnr(written, c.expected), std::min(c.minimumPsnr, 30.0) - 3);
        // The window's entry must convert every kind the reader chain converts.
        EXPECT_EQ(convertLikeTheWindow(c.bytes), kConverted);
    }
}

// Profiles must reach the report only where the source had one, and gray sources must give
// one-component JPEGs.
TEST_F(LibraryReadersTest, ColourProfilesAndGrayPicturesCarryOver)
{
    // An RGB profile's header is all the conversion looks at.
    std::vector<uint8_t> profile(132, 0);
    // Per the ICC header layout, bytes 16 to 19 hold the colour space. copy_n copies just the four
    // characters, without the terminating NUL.
    std::copy_n("RGB ", 4, profile.begin() + 16);
    // Sets the low byte of the big-endian size field at bytes 0 to 3, so the header declares its
    // own 132 bytes.
    profile[3] = 132;
    const TestPicture rgb = makeGradientPicture(64, 48, 3);
    const TestPicture gray = makeGradientPicture(64, 48, 1);
    // Entry i is (i, i, i), so a GIF through this table has equal red, green and blue everywhere
    // and should be reported as gray.
    std::vector<uint8_t> grayPalette;
    for (int i = 0; i < 256; ++i)
        grayPalette.insert(grayPalette.end(), 3, static_cast<uint8_t>(i));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool profileKept;
        bool gray;
    };
    const Case cases[] = {
        {"HEIC with a profile", makeHeif(rgb, {.iccProfile = profile}), true, false},
        {"AVIF with a profile", makeHeif(rgb, {.codec = HeifCodec::av1, .iccProfile = profile}), true,
         false},
        {"WebP with an ICCP chunk", makeWebp(rgb, {.iccProfile = profile}), true, false},
        {"monochrome HEIC", makeHeif(gray), false, true},
        {"monochrome AVIF", makeHeif(gray, {.codec = HeifCodec::av1}), false, true},
        {"GIF with a gray table", makeGif({{gray}}, {.palette = grayPalette}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        ASSERT_TRUE(loaded.decoded);
        // A profile is expected back byte for byte, and cases without one must report an empty
        // profile.
        EXPECT_EQ(loaded.facts.iccProfile, c.profileKept ? profile : std::vector<uint8_t>{});
        EXPECT_EQ(loaded.facts.gray, c.gray);
        ConversionReport report;
        const TestPicture written = convert(c.bytes, report);
        EXPECT_EQ(report.profileKept, c.profileKept);
        // Gray sources give one component and colour sources three, so the gray judgement reaches
        // the written JPEG.
        EXPECT_EQ(written.channels, c.gray ? 1 : 3);
    }
}

// Reports orientation 1 after the reader has applied the HEIF transform itself, so the conversion
// has nothing left to turn a second time.
TEST_F(LibraryReadersTest, HeifRotationAndMirrorAreAppliedOnceWithoutAnExifOrientation)
{
    const TestPicture picture = makeGradientPicture(64, 32, 3);
    for (const int orientation : {6, 3, 2}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const std::vector<uint8_t> bytes = makeHeif(picture, {.orientation = orientation});
        const Loaded loaded = load(bytes);
        ASSERT_TRUE(loaded.decoded);
        EXPECT_EQ(loaded.facts.orientation, 1);
        // Compared with the picture turned by the helper above, so a transform applied twice or
        // not at all would fail.
        EXPECT_GE(psnr(loaded.picture, turned(picture, orientation)), 30);
        ConversionReport report;
        const TestPicture written = convert(bytes, report);
        EXPECT_EQ(report.orientation, 1);
        // A little lower than the decode bar, since the JPEG encode adds its own loss.
        EXPECT_GE(psnr(written, turned(picture, orientation)), 28);
    }
}

// Phones write their photographs as grids of separately coded tiles: each
// tile lands in its place, the tiles' canvas is cropped to the picture, and
// the grid's turn applies to the whole. The same decoder decodes the same
// tiles, so the pixels are exactly those of the tiles decoded one by one.
TEST_F(LibraryReadersTest, HeifGridsPutEveryTileInItsPlaceAndTurnTheWhole)
{
    // 150 x 100 with 64-pixel tiles is not a whole number of tiles. The canvas covers 192 x 128,
    // and the right and bottom tiles are cropped.
    const TestPicture picture = makeGradientPicture(150, 100, 3);
    constexpr int kTile = 64;
    // Rounds up: (150 + 63) / 64 = 3 columns, and the tiles are numbered row by row.
    const int columns = (picture.width + kTile - 1) / kTile;
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        std::vector<std::vector<uint8_t>> tileFiles;
        // makeGridHeif also hands back each tile as a file of its own, so the expected picture
        // comes from the same decoder.
        const std::vector<uint8_t> bytes = makeGridHeif(picture, kTile, orientation, &tileFiles);
        TestPicture tiled{picture.width, picture.height, 3, std::vector<uint8_t>(picture.pixels.size())};
        for (size_t index = 0; index < tileFiles.size(); ++index) {
            const Loaded tile = load(tileFiles[index]);
            ASSERT_TRUE(tile.decoded);
            // Tile 4 sits in row 1, column 1, at left 64 and top 64; tile 5 at left 128, top 64.
            const int left = static_cast<int>(index) % columns * kTile;
            const int top = static_cast<int>(index) / columns * kTile;
            // Rows stop at the picture's height and columns at its width: the right column copies
            // min(192, 150) - 128 = 22 pixels, 66 bytes.
            for (int y = top; y < std::min(top + kTile, picture.height); ++y)
                std::copy_n(tile.picture.row(y - top), (std::min(left + kTile, picture.width) - left) * 3,
                            tiled.row(y) + left * 3);
        }
        const Loaded loaded = load(bytes);
        ASSERT_TRUE(loaded.decoded);
        EXPECT_EQ(loaded.facts.variant, "HEIC");
        EXPECT_EQ(loaded.facts.orientation, 1);
        // The tiles are assembled upright and then turned, so the grid's turn must apply to the
        // whole canvas, not tile by tile.
        EXPECT_TRUE(samePicture(loaded.picture, turned(tiled, orientation)));
        EXPECT_GE(psnr(loaded.picture, turned(picture, orientation)), 30);
    }
}

TEST_F(LibraryReadersTest, AnimationsGiveTheirFirstFrameAndSayHowManyThereAre)
{
    const TestPicture first = makeGradientPicture(40, 30, 3);
    // Every sample of the second frame is 255 minus the first's, and since no integer equals 255
    // minus itself, any trace of the second frame changes the picture.
    TestPicture second = first;
    for (uint8_t& sample : second.pixels)
        sample = static_cast<uint8_t>(255 - sample);
    const std::vector<uint8_t> palette = makeGifPalette();
    const TestPicture firstIndices = makeIndexPicture(40, 30);
    // Shifting every index by 50 likewise makes each pixel of the second GIF frame differ from the
    // first.
    TestPicture secondIndices = firstIndices;
    for (uint8_t& index : secondIndices.pixels)
        index = static_cast<uint8_t>(index + 50);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TestPicture expected;
        double minimumPsnr;
    };
    const Case cases[] = {
        {"WebP", makeAnimatedWebp({first, second}, {.lossless = true}), first, INFINITY},
        {"GIF", makeGif({{firstIndices}, {secondIndices}}, {.palette = palette}),
         coloursOf(firstIndices, palette), INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        ASSERT_TRUE(loaded.decoded);
        // The reader reports both frames while decoding only the first; the warning tells the user
        // frames were dropped.
        EXPECT_EQ(loaded.facts.pages, 2);
        EXPECT_EQ(loaded.facts.warnings, std::vector<std::string>{"first of 2 frames"});
        EXPECT_GE(psnr(shown(loaded.picture), c.expected), c.minimumPsnr);
        ConversionReport report;
        convert(c.bytes, report);
        EXPECT_EQ(report.result, kConverted);
        EXPECT_EQ(report.pages, 2);
        // The conversion report must carry the same count and warning as the reader's facts.
        EXPECT_EQ(report.warnings, std::vector<std::string>{"first of 2 frames"});
    }
}

TEST_F(LibraryReadersTest, TruncatedFilesFailUnlessSalvagedWhereTheLibraryDecodesPart)
{
    const TestPicture rgb = makeGradientPicture(64, 48, 3);
    const auto cut = [](std::vector<uint8_t> bytes) {
        // Keeps the first 60% of the bytes, rounded down.
        bytes.resize(bytes.size() * 6 / 10);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Whether the library hands back part of the picture. The HEIF cases are not salvaged even
        // when asked.
        bool salvaged; // converts with a damage warning when asked to salvage
    };
    const Case cases[] = {
        {"HEIC", cut(makeHeif(rgb)), false},
        {"AVIF", cut(makeHeif(rgb, {.codec = HeifCodec::av1})), false},
        {"WebP lossy", cut(makeWebp(rgb)), true},
        {"WebP lossless", cut(makeWebp(rgb, {.lossless = true})), true},
        {"animated WebP", cut(makeAnimatedWebp({rgb, makeGradientPicture(64, 48, 4)})), true},
        {"GIF", cut(makeGif({{makeIndexPicture(64, 48)}}, {})), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelImage image;
        // loadImageFile never salvages, so every truncated kind must fail there.
        EXPECT_EQ(loadImageFile(source(c.bytes).c_str(), image), kSourceUnreadable);
        image.release();
        ConversionReport report;
        convert(c.bytes, report);
        EXPECT_EQ(report.result, kSourceUnreadable);
        // Without salvage, the failure is named as damage rather than as an unsupported kind.
        EXPECT_EQ(report.cause, FailureCause::damaged);
        convert(c.bytes, report, true);
        EXPECT_EQ(report.result, c.salvaged ? kConverted : kSourceUnreadable);
        if (c.salvaged) {
            // A salvaged conversion must say the data ended early, so a partial picture is not
            // taken for a whole one.
            EXPECT_EQ(report.warnings, std::vector<std::string>{"data ends early"});
        }
        // The window's entry reports unreadable here even where salvage would convert.
        EXPECT_EQ(convertLikeTheWindow(c.bytes), kSourceUnreadable);
    }
}

TEST_F(LibraryReadersTest, GifLayoutsGiflibRefusesAreReadAsBrowsersShowThem)
{
    const TestPicture indices = makeIndexPicture(37, 23);
    const std::vector<uint8_t> palette = makeGifPalette();
    // With no colour table the reader shows each index as a gray level, so this expected picture
    // repeats each index three times.
    TestPicture grayLevels = indices;
    grayLevels.channels = 3;
    grayLevels.pixels.clear();
    for (const uint8_t index : indices.pixels)
        grayLevels.pixels.insert(grayLevels.pixels.end(), 3, index);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TestPicture expected;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"minimum code size 8, as giflib reads it", makeRawGif(indices, palette, 8),
         coloursOf(indices, palette), {}},
        {"minimum code size 9", makeRawGif(indices, palette, 9), coloursOf(indices, palette), {}},
        {"minimum code size 11", makeRawGif(indices, palette, 11), coloursOf(indices, palette), {}},
        {"minimum code size 12", makeRawGif(indices, palette, 12), coloursOf(indices, palette), {}},
        {"no colour table", makeRawGif(indices, {}, 8), grayLevels,
         {"no colour table: gray levels shown"}},
    };
    // Each layout must decode exactly as the browsers show it and warn only where the table is
    // missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        ASSERT_TRUE(loaded.decoded);
        EXPECT_TRUE(samePicture(shown(loaded.picture), c.expected));
        EXPECT_EQ(loaded.facts.warnings, c.warnings);
        ConversionReport report;
        const TestPicture written = convert(c.bytes, report);
        // Gray levels make a one-component JPEG.
        EXPECT_GE(psnr(written, written.channels == 1 ? indices : c.expected), 35.0);
    }
    // Cut inside the wide codes: damaged, and salvage keeps the rows before.
    std::vector<uint8_t> cut = makeRawGif(indices, palette, 10);
    // Half the file ends in the middle of the image data written with a minimum code size of 10.
    cut.resize(cut.size() / 2);
    ConversionReport report;
    convert(cut, report);
    EXPECT_EQ(report.cause, FailureCause::damaged);
    convert(cut, report, true);
    // Salvage keeps the rows decoded before the cut, and the conversion succeeds with a warning.
    EXPECT_EQ(report.result, kConverted);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"data ends early"});
}

TEST_F(LibraryReadersTest, WebpExifOrientationIsAppliedWhicheverWayTheBlockStarts)
{
    const TestPicture rgb = makeGradientPicture(40, 30, 3);
    // Some writers put the APP1-style "Exif\0\0" header before the TIFF block; the reader must
    // find the orientation with or without it.
    std::vector<uint8_t> app1Style = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = exifWithOrientation(6, true);
    app1Style.insert(app1Style.end(), tiff.begin(), tiff.end());
    for (const auto& exif : {exifWithOrientation(6), app1Style}) {
        const std::vector<uint8_t> webp = makeWebp(rgb, {.lossless = true, .exif = exif});
        EXPECT_EQ(load(webp).facts.orientation, 6);
        ConversionReport report;
        const TestPicture written = convert(webp, report);
        EXPECT_EQ(report.orientation, 6);
        // Orientation 6 swaps the sides, so a 40 x 30 source is written 30 x 40.
        EXPECT_EQ(written.width, 30);
        EXPECT_EQ(written.height, 40);
    }
}

// A few bytes must not cost a canvas of gigabytes: an animation whose
// canvas is far larger than every frame is refused before anything is
// allocated, by name and not as damage.
TEST_F(LibraryReadersTest, CanvasesFarLargerThanTheirFramesAreRefusedByName)
{
    // Single-pixel frames make the canvas-to-frame ratio as large as it gets.
    const TestPicture red{1, 1, 3, {255, 0, 0}};
    const TestPicture blue{1, 1, 3, {0, 0, 255}};
    const TestPicture dot{1, 1, 1, {7}};
    std::vector<uint8_t> webp = makeAnimatedWebp({red, blue}, {.lossless = true});
    // The VP8X chunk's canvas size, 24-bit fields of the size less one.
    for (const size_t field : {24u, 27u}) {
        webp[field] = 0xFF;
        webp[field + 1] = 0x3F;
        webp[field + 2] = 0;
    }
    const std::vector<uint8_t> gif =
        makeGif({{dot}, {dot}}, {.screenWidth = 16384, .screenHeight = 16384, .palette = {}});
    for (const auto& bytes : {webp, gif}) {
        ConversionReport report;
        convert(bytes, report);
        EXPECT_EQ(report.result, kSourceUnreadable);
        EXPECT_EQ(report.cause, FailureCause::unsupportedVariant);
        // The detail names the canvas and the largest frame's size, so the refusal reads as a
        // limit and not as a damaged file.
        EXPECT_EQ(report.detail, "a 16384 × 16384 canvas whose largest frame has 1 pixel");
    }
    // A frame of a 64th of the canvas is an animation like any other.
    for (const int side : {512, 511}) {
        const TestPicture frame{side, side, 1, std::vector<uint8_t>(size_t(side) * side, 3)};
        const std::vector<uint8_t> bytes =
            makeGif({{frame}, {dot}}, {.screenWidth = 4096, .screenHeight = 4096, .palette = {}});
        InputFile input;
        ASSERT_TRUE(input.open(source(bytes).c_str()));
        PixelImage image;
        // open returns 0 for the refusal, before any decode is tried.
        EXPECT_EQ(readerFor(input)->open(input, image, nullptr), side == 512 ? 1 : 0) << side;
    }
}

// Layouts libheif 1.15 cannot decode are named, never called damaged in
// libheif's words; a grid whose header asks for more than the file declares
// is refused before a tile is decoded.
TEST_F(LibraryReadersTest, HeifLayoutsLibheifCannotDecodeAreNamed)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FailureCause cause;
        const char* detail;
    };
    // Each unsupported coding or container form has its own wording, while data that cannot be
    // valid is reported as damage.
    const Case cases[] = {
        {"JPEG-coded", makeRawHeif({.primaryType = "jpeg"}), FailureCause::unsupportedVariant,
         "HEIF with JPEG-coded images"},
        {"AVC-coded", makeRawHeif({.primaryType = "avc1"}), FailureCause::unsupportedVariant,
         "HEIF with AVC-coded images"},
        {"uncompressed", makeRawHeif({.primaryType = "unci"}), FailureCause::unsupportedVariant,
         "HEIF with uncompressed images"},
        {"compact form", makeRawHeif({.compactForm = true}), FailureCause::unsupportedVariant,
         "HEIF in the compact form (a 'mini' box)"},
        {"meta box of size 0", makeRawHeif({.metaSizeZero = true}), FailureCause::unsupportedVariant,
         "HEIF whose meta box runs to the end of the file (size 0)"},
        {"HEVC item without data", makeRawHeif({}), FailureCause::damaged, "the container is damaged"},
        {"grid canvas larger than declared",
         makeRawHeif({.primaryType = "grid", .width = 16384, .height = 1, .gridRows = 2,
                      .gridColumns = 2, .tileSide = 512, .gridWidth = 16384, .gridHeight = 16384}),
         FailureCause::damaged, "the grid asks for 16384 × 16384 pixels, the image declares 16384 × 1"},
        {"grid tiles far beyond the declared size",
         makeRawHeif({.primaryType = "grid", .width = 1024, .height = 1, .gridRows = 8,
                      .gridColumns = 2, .tileSide = 512, .gridWidth = 1024, .gridHeight = 1}),
         FailureCause::damaged,
         "the grid's 16 tiles of 512 × 512 pixels are far more than its 1024 × 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionReport report;
        convert(c.bytes, report);
        EXPECT_EQ(report.result, kSourceUnreadable);
        EXPECT_EQ(report.cause, c.cause);
        // The detail is compared word for word, since it is what the user reads.
        EXPECT_EQ(report.detail, c.detail);
    }
}

TEST_F(LibraryReadersTest, HeifSequencesGiveTheirStillImageAndSayHowManyFramesThereAre)
{
    const TestPicture rgb = makeGradientPicture(32, 24, 3);
    // Adds a 12-frame sequence track beside the still AV1 image. The still image is what gets
    // converted.
    const std::vector<uint8_t> sequence =
        withSequenceTrack(makeHeif(rgb, {.codec = HeifCodec::av1}), 12);
    ConversionReport report;
    EXPECT_GE(psnr(convert(sequence, report), rgb), 30.0);
    EXPECT_EQ(report.result, kConverted);
    EXPECT_EQ(report.pages, 12);
    // The frame count comes from the sequence track and is reported as pages with a warning, like
    // the animations.
    EXPECT_EQ(report.warnings, std::vector<std::string>{"first of 12 frames"});
}

} // namespace

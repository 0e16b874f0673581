/*
 * Checks that the reader chain behind loadImageFile, ConvertToJpeg and convertImage loads each
 * supported format to the expected pixels and writes it as a colour or one-component JPEG. It also
 * checks that broken, truncated or oversized sources give kSourceUnreadable. The fixture writes
 * every source to the same temporary path and converts into one fixed destination, so each loop
 * step replaces the previous files. Several cases dress a broken file as a Photo CD image pack to
 * show that the first reader to recognise a file is the only one to try it. Others fill the
 * destination with "keep" beforehand, to show that a refused conversion leaves it untouched.
 */
#include "readers/reader_chain.h"
#include "velmora/convert.h"
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <tiffio.h>

namespace {

class ReaderChainTest : public TempFolderTest {
protected:
    // Every call writes to the same path, so a returned path holds only the latest bytes; the
    // loops use each path before making the next.
    std::string source(const std::vector<uint8_t>& bytes)
    {
        const std::string path = temp_.file("source");
        writeFileBytes(path, bytes);
        return path;
    }
    // A TIFF fixture as bytes.
    std::vector<uint8_t> tiffBytes(const TestPicture& picture, const TiffFixtureOptions& options)
    {
        // The written file is removed once read, so only the returned bytes carry the fixture into
        // a test.
        const std::string path = temp_.file("written.tif");
        writeTiff(path, {picture}, options);
        std::vector<uint8_t> bytes = readFileBytes(path);
        std::remove(path.c_str());
        return bytes;
    }
    std::vector<uint8_t> jpegBytes(const TestPicture& picture)
    {
        const std::string path = temp_.file("written.jpg");
        writeJpegFixture(path, picture);
        std::vector<uint8_t> bytes = readFileBytes(path);
        std::remove(path.c_str());
        return bytes;
    }
    // Converts the source into a fresh destination; the result code.
    int convert(const std::string& path, int grayscale = 0)
    {
        // A grayscale argument of 1 asks for a one-component JPEG, as the loops check with
        // jpegComponentCount.
        return ConvertToJpeg(path.c_str(), destination_.c_str(), grayscale, 90, 1, 0);
    }

    // Members are built after the base class, so temp_ already exists when this path is made.
    const std::string destination_ = temp_.file("out.jpg");
};

// lossless picks an exact pixel comparison over a mean-difference bound; the tests of refused
// files set it false and never read it.
struct FormatCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool lossless;
};

TEST_F(ReaderChainTest, OnePictureInEveryFormatLoadsToTheSamePixelsAndConverts)
{
    const TestPicture picture = makeGradientPicture(45, 31);
    const FormatCase cases[] = {
        {"JPEG", jpegBytes(picture), false},
        {"BMP", makeBmp(picture), true},
        {"BMP top-down", makeBmp(picture, {.topDown = true}), true},
        {"BMP OS/2", makeBmp(picture, {.coreHeader = true}), true},
        {"TIFF", tiffBytes(picture, {.compression = COMPRESSION_LZW}), true},
        {"PNG", makePng(picture), true},
        {"PNG interlaced", makePng(picture, {.interlaced = true}), true},
        {"PCX", makePcx(picture), true},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = source(c.bytes);
        PixelImage image;
        ASSERT_EQ(loadImageFile(path.c_str(), image), kConverted);
        const TestPicture loaded = pictureOf(image);
        // Lossless formats must match exactly, while the JPEG source may drift by a mean of under
        // 3 levels.
        if (c.lossless)
            EXPECT_TRUE(samePicture(loaded, picture));
        else
            EXPECT_LT(meanAbsoluteDifference(loaded, picture), 3.0);
        // Released before converting, so each conversion starts from the file alone.
        image.release();

        ASSERT_EQ(convert(path), kConverted);
        // The result has passed through JPEG compression again, so the bound is looser than the 3
        // allowed for loading.
        EXPECT_LT(meanAbsoluteDifference(decodeJpegFixture(destination_), picture), 4.0);
        ASSERT_EQ(convert(path, 1), kConverted);
        EXPECT_EQ(jpegComponentCount(destination_), 1);
    }
}

// The dialog, the help, the completion and the desktop entries are made
// from these declarations alone: a suffix written with its dot or in
// capitals, or claimed by two formats, would reach all of them.
TEST(ReadableFormats, AreDeclaredOnceEachInTheFormTheListsExpect)
{
    // Splits on single spaces, so "a b" gives "a" and "b", while an empty list or a doubled space
    // yields an empty word, which the checks below then reject.
    const auto words = [](std::string_view list) {
        std::vector<std::string> split;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(' ', start), list.size());
            split.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
        return split;
    };
    std::set<std::string> names, suffixes, mimeTypes;
    for (const PictureFormat& format : readableFormats()) {
        SCOPED_TRACE(format.name);
        EXPECT_TRUE(names.emplace(format.name).second);
        for (const std::string& suffix : words(format.suffixes)) {
            EXPECT_FALSE(suffix.empty());
            // Only lowercase letters and digits pass, so ".jpg" or "JPG" fails here.
            EXPECT_TRUE(std::all_of(suffix.begin(), suffix.end(),
                                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
                << suffix;
            // A set insert fails on a repeat, so a suffix claimed by two formats is caught.
            EXPECT_TRUE(suffixes.insert(suffix).second) << suffix;
        }
        for (const std::string& type : words(format.mimeTypes)) {
            // rfind from position 0 is a prefix test: only a type starting with "image/" gives 0.
            EXPECT_EQ(type.rfind("image/", 0), 0u) << type;
            EXPECT_TRUE(mimeTypes.insert(type).second) << type;
        }
    }
    // In the order the readers are asked, which the lists keep.
    ASSERT_FALSE(readableFormats().empty());
    EXPECT_EQ(readableFormats().front().name, "JPEG");
    // Each of these suffixes must be claimed by some format; extra suffixes are allowed.
    for (const char* suffix : {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "pcx", "pcd", "heic", "heif",
                               "avif", "webp", "gif"})
        EXPECT_TRUE(suffixes.contains(suffix)) << suffix;
}

TEST_F(ReaderChainTest, PalettedAndGrayPicturesLoadToTheirColours)
{
    // One channel, used both as palette indices and as gray levels.
    const TestPicture indices = makeGradientPicture(20, 14, 1);
    // Neighbouring indices get neighbouring colours, so that JPEG keeps them close.
    std::vector<uint8_t> palette;
    // Entry k is (k, 255 - k, k / 2 + 40); index 10, for example, gives (10, 245, 45).
    for (int k = 0; k < 256; ++k)
        palette.insert(palette.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                                       static_cast<uint8_t>(k / 2 + 40)});
    TestPicture colours{20, 14, 3, {}};
    for (const uint8_t index : indices.pixels)
        colours.pixels.insert(colours.pixels.end(), palette.begin() + 3 * index,
                              palette.begin() + 3 * index + 3);
    TestPicture grayAsRgb{20, 14, 3, {}};
    for (const uint8_t level : indices.pixels)
        grayAsRgb.pixels.insert(grayAsRgb.pixels.end(), {level, level, level});

    // A gray source gives a one-component JPEG.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // References to the pictures above, which outlive the cases array; expected is compared
        // exactly after loading, written against the decoded JPEG.
        const TestPicture& expected;
        const TestPicture& written;
    };
    const Case cases[] = {
        {"PNG palette", makePng(indices, {.colourType = 3, .palette = palette}), colours, colours},
        {"PCX 256 colours", makePcx(indices, palette), colours, colours},
        {"TIFF palette", tiffBytes(indices, {.kind = TiffKind::palette, .palette = palette}),
         colours, colours},
        {"PNG gray", makePng(indices, {.colourType = 0}), indices, indices},
        {"TIFF gray", tiffBytes(indices, {.kind = TiffKind::gray}), indices, indices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = source(c.bytes);
        PixelImage image;
        ASSERT_EQ(loadImageFile(path.c_str(), image), kConverted);
        EXPECT_TRUE(samePicture(pictureOf(image), c.expected));
        image.release();
        ASSERT_EQ(convert(path), kConverted);
        // Chroma subsampling blurs the disc's edge in this small picture; a
        // palette read wrongly would be off by far more.
        const TestPicture written = decodeJpegFixture(destination_);
        EXPECT_LT(meanAbsoluteDifference(written, c.written), 10.0);
    }
}

TEST_F(ReaderChainTest, PaletteIndicesBeyondThePaletteStillConvert)
{
    // With the leading filter byte of 0, the row's four indices are 0, 1, 7 and 255, while the
    // two-entry PLTE covers only 0 and 1.
    const std::vector<uint8_t> row{0, 0, 1, 7, 255};
    const std::string path =
        source(makeRawPng(4, 1, 8, 3, row, {pngChunk("PLTE", {255, 255, 255, 0, 0, 0})}));
    EXPECT_EQ(convert(path), kConverted);
}

TEST_F(ReaderChainTest, PhotoCdImagePacksConvertFromTheirBaseResolution)
{
    ASSERT_EQ(convert(source(makePhotoCd(uniformPhotoCdSamples(2, 100, 156, 137)))), kConverted);
    const TestPicture written = decodeJpegFixture(destination_);
    ASSERT_EQ(written.width, 768);
    ASSERT_EQ(written.height, 512);
    // Every byte of the 768 x 512 result must lie within 139 to 143, so a uniform image pack must
    // convert to a near-uniform picture.
    const auto [low, high] = std::minmax_element(written.pixels.begin(), written.pixels.end());
    EXPECT_GE(*low, 139);
    EXPECT_LE(*high, 143);
}

// The bytes grown to a Photo CD image pack's length with its signature, so
// that the last reader would accept the file if the chain got that far.
std::vector<uint8_t> dressedAsPhotoCd(std::vector<uint8_t> bytes)
{
    // Pads with zeros up to the minimum length; a longer file keeps its length.
    bytes.resize(std::max(bytes.size(), kPhotoCdMinimumLength), 0);
    // Copies the seven signature characters without the string's terminator, over whatever bytes
    // were at that offset.
    std::copy_n("PCD_IPI", 7, bytes.begin() + kPhotoCdSignatureOffset);
    return bytes;
}

TEST_F(ReaderChainTest, AFileAcceptedButNotDecodedIsOfferedToNoLaterReader)
{
    std::vector<uint8_t> unknownScheme = tiffBytes(makeGradientPicture(8, 8), {});
    setTiffTag(unknownScheme, TIFFTAG_COMPRESSION, 40000);
    std::vector<uint8_t> tallBmp = makeBmp(makeGradientPicture(4, 2));
    // Offset 22 is the BMP info header's height field: 14 bytes of file header, then the header
    // size and width.
    putLe32(tallBmp, 22, 1000000); // far more rows than the file holds
    std::vector<uint8_t> badCrcPng = makePng(makeGradientPicture(9, 9));
    // Changes one byte past the start of the IDAT chunk, so its data and stored CRC disagree.
    badCrcPng[findPngChunk(badCrcPng, "IDAT") + 9] ^= 0x01;
    const std::vector<uint8_t> noWidthPcx = makePcxHeader({9, 0, 3, 3, 8, 3, 4});
    const FormatCase cases[] = {
        {"TIFF with an unknown compression scheme", unknownScheme, false},
        {"BMP cut short", tallBmp, false},
        {"PNG with a damaged IDAT", badCrcPng, false},
        {"PCX with xmax below xmin", noWidthPcx, false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so a refused conversion can be seen to leave the destination alone.
        writeFileBytes(destination_, {'k', 'e', 'e', 'p'});
        // Each file's own reader accepts it and then fails to decode it; if the chain moved on,
        // the Photo CD reader would take the padded file and convert it.
        EXPECT_EQ(convert(source(dressedAsPhotoCd(c.bytes))), kSourceUnreadable);
        EXPECT_EQ(readFileBytes(destination_), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
}

TEST_F(ReaderChainTest, TheFirstReaderToRecogniseAFileIsTheOnlyOneToOpenIt)
{
    // A PNG whose header chunk is damaged is the PNG reader's to refuse,
    // even in an image pack's clothes that the Photo CD reader would take.
    std::vector<uint8_t> badHeader = makePng(makeGradientPicture(5, 5));
    // Offset 16 is the first byte of the IHDR width: 8 signature bytes, then the chunk's length
    // and type.
    badHeader[16] ^= 0xFF; // the width, under the header chunk's CRC
    EXPECT_EQ(convert(source(badHeader)), kSourceUnreadable);
    // The PNG reader recognises the file first, so the Photo CD signature must not rescue it.
    EXPECT_EQ(convert(source(dressedAsPhotoCd(badHeader))), kSourceUnreadable);
}

TEST_F(ReaderChainTest, LargeFilesNeedTheImagePackSignature)
{
    // At the minimum length without the signature, no reader takes the file; with it, the same
    // bytes convert, so the signature alone decides.
    const std::vector<uint8_t> noise(kPhotoCdMinimumLength, 0x55);
    writeFileBytes(destination_, {'k', 'e', 'e', 'p'});
    EXPECT_EQ(convert(source(noise)), kSourceUnreadable);
    EXPECT_EQ(readFileBytes(destination_), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(convert(source(dressedAsPhotoCd(noise))), kConverted);
}

// libjpeg warns of bytes it skips where a marker should be; when every row
// still decodes, that is worth a word, not a refusal as damaged.
TEST_F(ReaderChainTest, ExtraneousBytesBeforeAJpegMarkerAreAWarningNotDamage)
{
    const TestPicture picture = makeGradientPicture(48, 32);
    std::vector<uint8_t> bytes = encodeJpegFixture(picture, {.progressive = true});
    // Before the second scan, which libjpeg reads while decoding.
    const uint8_t scanMarker[] = {0xFF, 0xDA};
    auto scan = std::search(bytes.begin(), bytes.end(), std::begin(scanMarker), std::end(scanMarker));
    ASSERT_NE(scan, bytes.end());
    // The search resumes past the first marker, so it finds the second scan.
    scan = std::search(scan + 2, bytes.end(), std::begin(scanMarker), std::end(scanMarker));
    ASSERT_NE(scan, bytes.end());
    // Three stray bytes go just before that marker, where libjpeg skips them and warns.
    bytes.insert(scan, {0x12, 0x34, 0x56});
    ConversionRequest request;
    request.sourcePath = source(bytes);
    request.destinationPath = destination_;
    const ConversionReport report = convertImage(request);
    EXPECT_EQ(report.result, kConverted);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"extraneous bytes before a marker"});
    // Removed so later tests find no leftover output.
    std::remove(destination_.c_str());
}

TEST_F(ReaderChainTest, MalformedFilesOfEveryKindAnswerAResultCode)
{
    std::vector<uint8_t> hugeBmp = makeBmp(makeGradientPicture(2, 2));
    // Offsets 18 and 22 are the BMP width and height, so a 2 x 2 file claims 60000 x 60000.
    putLe32(hugeBmp, 18, 60000);
    putLe32(hugeBmp, 22, 60000);
    std::vector<uint8_t> hugeTiff = tiffBytes(makeGradientPicture(4, 4), {});
    setTiffTag(hugeTiff, TIFFTAG_IMAGEWIDTH, 100000);
    setTiffTag(hugeTiff, TIFFTAG_IMAGELENGTH, 100000);
    std::vector<uint8_t> wideTiff = tiffBytes(makeGradientPicture(4, 4), {});
    setTiffTag(wideTiff, TIFFTAG_IMAGEWIDTH, 0xFFFFFFFF);
    const std::vector<uint8_t> png = makePng(makeGradientPicture(30, 20));
    const std::vector<uint8_t> pcx = makePcx(makeGradientPicture(30, 20, 1));
    const FormatCase cases[] = {
        {"empty", {}, false},
        {"one byte", {0x42}, false},
        {"JPEG start marker alone", {0xFF, 0xD8}, false},
        {"BMP file header alone", std::vector<uint8_t>(hugeBmp.begin(), hugeBmp.begin() + 14),
         false},
        {"BMP of 60000 x 60000", hugeBmp, false},
        {"TIFF of 100000 x 100000", hugeTiff, false},
        {"TIFF 2^32 - 1 wide", wideTiff, false},
        {"PNG cut inside its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), false},
        {"PNG of 50000 x 50000", makeRawPng(50000, 50000, 8, 2, std::vector<uint8_t>(64, 0)),
         false},
        {"PCX cut inside its data", std::vector<uint8_t>(pcx.begin(), pcx.begin() + 200), false},
        {"PCX of 65536 x 65536", makePcxHeader({0, 0, 65535, 65535, 8, 3, 1}), false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(source(c.bytes)), kSourceUnreadable);
        // A refused file must not leave a pixel store file behind.
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

} // namespace

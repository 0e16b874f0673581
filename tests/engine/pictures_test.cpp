// Pictures as people have them, through the engine's request/report entry:
// turned phone photos, colour profiles, transparency, gray sources, CMYK,
// damaged files and pictures too large to read.
#include "codec_fixtures.h"
#include "format_fixtures.h"
#include "image_fixtures.h"
#include "rows/output_rows.h"
#include "pixel_image.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>

namespace {

// Each test converts into the one destination_ path. convert first writes the given bytes to a
// file named "source", while convertFile uses a path that already exists; both keep every other
// request field as the caller set it.
class PicturesTest : public TempFolderTest {
protected:
    ConversionReport convert(const std::vector<uint8_t>& bytes, ConversionRequest request = {})
    {
        request.sourcePath = temp_.file("source");
        request.destinationPath = destination_;
        writeFileBytes(request.sourcePath, bytes);
        return convertImage(request);
    }
    ConversionReport convertFile(const std::string& path, ConversionRequest request = {})
    {
        request.sourcePath = path;
        request.destinationPath = destination_;
        return convertImage(request);
    }

    // Built from temp_ when the fixture is made, so out.jpg lies inside temp_.
    std::string destination_ = temp_.file("out.jpg");
};

using Colour = std::array<uint8_t, 3>;
constexpr Colour kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{30, 40, 210}, kYellow{230, 220, 40};

// 48 x 32, one colour a quadrant: top-left A, top-right B, bottom-left C,
// bottom-right D. JPEG keeps the middle of each quadrant close to its colour.
TestPicture quadrants(const Colour& a, const Colour& b, const Colour& c, const Colour& d)
{
    // Three channels, with pixels pushed row by row, three bytes each.
    TestPicture picture{48, 32, 3, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            // Rows 0 to 15 make the top half and columns 0 to 23 the left half.
            const Colour& colour = y < 16 ? (x < 24 ? a : b) : (x < 24 ? c : d);
            picture.pixels.insert(picture.pixels.end(), colour.begin(), colour.end());
        }
    return picture;
}

// True when every channel lies within 12 levels of the colour, which leaves room for JPEG's loss
// in the middle of a quadrant.
bool near(const uint8_t* pixel, const Colour& colour)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(pixel[k]) - int(colour[k])) > 12)
            return false;
    return true;
}

// Where the stored quadrants A, B, C, D land when each Exif orientation is
// turned upright: 6 means the stored top row is the right-hand side and the
// stored left column the top, and so on.
struct Landing {
    int orientation;
    std::array<Colour, 4> upright; // top-left, top-right, bottom-left, bottom-right
};
// Orientations 2 to 4 mirror or turn the picture in place, so its size stays 48 x 32; 5 to 8 swap
// the axes. With 6, for example, the stored bottom-left C lands at the top-left and the stored
// top-left A at the top-right.
const Landing kLandings[] = {
    {1, {kRed, kGreen, kBlue, kYellow}}, {2, {kGreen, kRed, kYellow, kBlue}},
    {3, {kYellow, kBlue, kGreen, kRed}}, {4, {kBlue, kYellow, kRed, kGreen}},
    {5, {kRed, kBlue, kGreen, kYellow}}, {6, {kBlue, kRed, kYellow, kGreen}},
    {7, {kYellow, kGreen, kBlue, kRed}}, {8, {kGreen, kYellow, kRed, kBlue}},
};

TEST_F(PicturesTest, EveryOrientationOfEveryTaggedFormatComesOutUpright)
{
    const TestPicture stored = quadrants(kRed, kGreen, kBlue, kYellow);
    for (const Landing& landing : kLandings) {
        const int o = landing.orientation;
        const std::string jpeg = temp_.file("tagged.jpg");
        // The same tag value is written into all three formats. For JPEG, the second argument of
        // exifWithOrientation is true for even orientations and false for odd ones, so both of its
        // settings get used.
        writeJpegFixture(jpeg, stored, {.exif = exifWithOrientation(o, o % 2 == 0)});
        const std::string tiff = temp_.file("tagged.tif");
        writeTiff(tiff, {stored}, {.orientationTag = static_cast<uint16_t>(o)});
        const std::string png = temp_.file("tagged.png");
        writeFileBytes(png, makePng(stored, {.exif = exifWithOrientation(o)}));
        for (const std::string& path : {jpeg, png, tiff}) {
            SCOPED_TRACE(testing::Message() << path << ", orientation " << o);
            const ConversionReport report = convertFile(path);
            ASSERT_EQ(report.result, kConverted) << report.detail;
            EXPECT_EQ(report.orientation, o);
            // Values 5 to 8 swap width and height, so the 48 x 32 source comes out 32 x 48.
            const bool turned = o >= 5;
            EXPECT_EQ(report.widthOut, turned ? 32 : 48);
            EXPECT_EQ(report.heightOut, turned ? 48 : 32);
            const TestPicture out = decodeJpegFixture(destination_);
            ASSERT_EQ(out.width, report.widthOut);
            const int w = out.width, h = out.height;
            // The quarter points are the quadrants' middles. At 48 x 32 they are (12, 8), (36, 8),
            // (12, 24) and (36, 24), each at least 8 pixels from any edge where two colours meet.
            EXPECT_TRUE(near(out.pixel(w / 4, h / 4), landing.upright[0]));
            EXPECT_TRUE(near(out.pixel(3 * w / 4, h / 4), landing.upright[1]));
            EXPECT_TRUE(near(out.pixel(w / 4, 3 * h / 4), landing.upright[2]));
            EXPECT_TRUE(near(out.pixel(3 * w / 4, 3 * h / 4), landing.upright[3]));
        }
    }
}

TEST_F(PicturesTest, ProfilesGoIntoTheOutputByteForByteWhereTheyFit)
{
    const TestPicture colour = makeGradientPicture(20, 12);
    const TestPicture gray = makeGradientPicture(20, 12, 1);
    const std::vector<uint8_t> rgbProfile = makeIccProfile("RGB ", 7);
    const std::vector<uint8_t> grayProfile = makeIccProfile("GRAY", 9);
    // A profile long enough to take three APP2 blocks.
    std::vector<uint8_t> longProfile = makeIccProfile("RGB ", 3);
    // Padding with 0x5A after the header brings the profile to 150000 bytes.
    longProfile.resize(150000, 0x5A);
    const uint8_t size[] = {0x00, 0x02, 0x49, 0xF0}; // 150000, as the header says
    // Overwrites the profile's first four bytes, its big-endian length field, so that the header
    // agrees with the padded size.
    std::copy(std::begin(size), std::end(size), longProfile.begin());

    const std::string jpeg = temp_.file("profile.jpg");
    writeJpegFixture(jpeg, colour, {.iccProfile = rgbProfile});
    const std::string longJpeg = temp_.file("long_profile.jpg");
    writeJpegFixture(longJpeg, colour, {.iccProfile = longProfile});
    const std::string tiff = temp_.file("profile.tif");
    writeTiff(tiff, {colour}, {.iccProfile = rgbProfile});
    const std::string png = temp_.file("profile.png");
    writeFileBytes(png, makePng(colour, {.iccProfile = rgbProfile}));
    const std::string grayPng = temp_.file("gray_profile.png");
    writeFileBytes(grayPng, makePng(gray, {.colourType = 0, .iccProfile = grayProfile}));
    const std::string cmyk = temp_.file("cmyk_profile.jpg");
    writeJpegFixture(cmyk, makeGradientPicture(20, 12, 4), {.cmyk = true, .iccProfile = makeIccProfile("CMYK")});

    struct Case {
        const char* name;
        std::string path;
        bool grayscale;
        std::vector<uint8_t> expected; // empty: no profile in the output
    };
    // A gray PNG keeps its gray profile. A profile is dropped when the output's colour model
    // differs from it: an RGB profile with gray output, or a CMYK profile with RGB output.
    const Case cases[] = {
        {"JPEG", jpeg, false, rgbProfile},
        {"JPEG, profile over three blocks", longJpeg, false, longProfile},
        {"TIFF", tiff, false, rgbProfile},
        {"PNG", png, false, rgbProfile},
        {"gray PNG", grayPng, false, grayProfile},
        {"colour profile, gray output", jpeg, true, {}},
        {"CMYK profile, RGB output", cmyk, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionReport report = convertFile(c.path, {.grayscale = c.grayscale});
        ASSERT_EQ(report.result, kConverted) << report.detail;
        EXPECT_EQ(report.profileKept, !c.expected.empty());
        // The whole profile read back from the output is compared, so a profile split over several
        // blocks must be joined in order.
        EXPECT_EQ(jpegIccProfile(destination_), c.expected);
    }
}

// A profile larger than 255 APP2 markers can carry is dropped with a
// warning that says why, where it would have wrapped the markers' numbers;
// one that just fits goes in whole. A PNG profile that libpng drops is
// warned of too.
TEST_F(PicturesTest, ProfilesThatDoNotFitAreDroppedWithAWarning)
{
    // This is 255 blocks of 65519 profile bytes each, 16707345 bytes in all, the limit quoted in
    // the expected warning; one byte more is the first size refused.
    constexpr size_t kLargestInJpeg = size_t{255} * 65519;
    const auto profileOf = [](size_t size) {
        std::vector<uint8_t> profile = makeIccProfile("RGB ", 5);
        profile.resize(size, 0x5A);
        // Writes the size into the first four bytes, most significant byte first, so each header
        // states its own padded length.
        for (int i = 0; i < 4; ++i)
            profile[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return profile;
    };
    const TestPicture colour = makeGradientPicture(20, 12);
    const std::vector<uint8_t> fitting = profileOf(kLargestInJpeg);
    const std::string fits = temp_.file("fits.tif");
    writeTiff(fits, {colour}, {.iccProfile = fitting});
    const std::string tooLarge = temp_.file("too_large.tif");
    writeTiff(tooLarge, {colour}, {.iccProfile = profileOf(kLargestInJpeg + 1)});
    const std::string png = temp_.file("too_large.png");
    // Far past what a JPEG can hold. The warning expected for this case names the iCCP chunk
    // rather than a byte count.
    writeFileBytes(png, makePng(colour, {.iccProfile = profileOf(20'000'000)}));

    struct Case {
        std::string path;
        std::vector<uint8_t> expected; // empty: no profile in the output
        std::string warning;           // the start of the one warning; empty: none
    };
    const Case cases[] = {
        {fits, fitting, ""},
        {tooLarge, {},
         "colour profile dropped: its 16707346 bytes are more than a JPEG can hold (16707345)"},
        {png, {}, "colour profile dropped: iCCP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ConversionReport report = convertFile(c.path);
        ASSERT_EQ(report.result, kConverted) << report.detail;
        EXPECT_EQ(report.profileKept, !c.expected.empty());
        EXPECT_EQ(jpegIccProfile(destination_) == c.expected, true);
        if (c.warning.empty()) {
            EXPECT_TRUE(report.warnings.empty());
        } else {
            // Exactly one warning is allowed, and only its start is compared, so any text after
            // the quoted part may vary.
            ASSERT_EQ(report.warnings.size(), 1u);
            EXPECT_TRUE(report.warnings[0].starts_with(c.warning)) << report.warnings[0];
        }
    }
}

// Alpha over the background, rounded to nearest, exactly: checked on the
// rows the encoder is given.
TEST_F(PicturesTest, TransparencyIsCompositedOverTheBackground)
{
    PixelImage image;
    // A 4 x 1 image whose 16 bytes are four pixels of four bytes each, alpha first.
    ASSERT_TRUE(image.allocate(4, 1, 32, 0));
    // The four pixels have alpha 128, 0, 255 and 1. They cover a partial share, pure background,
    // pure colour and the smallest nonzero share; over black the alpha-1 white pixel gives 255 * 1
    // / 255 = 1.
    const uint8_t argb[] = {128, 255, 0, 100, 0, 10, 20, 30, 255, 10, 20, 30, 1, 255, 255, 255};
    struct Case {
        const char* name;
        bool premultiplied;
        RgbColour background;
        std::vector<uint8_t> expected;
    };
    // In the premultiplied case the background's 127/255 share is added to the stored colour, and
    // the sum is held at 255: 255 + 127 gives 255, and 100 + 127 gives 227.
    const Case cases[] = {
        // 255 * 128 / 255 = 128, 0 + 255 * 127 / 255 = 127, (100 * 128 + 255 * 127) / 255 = 177.2
        {"straight over white", false, {255, 255, 255},
         {255, 127, 177, 255, 255, 255, 10, 20, 30, 255, 255, 255}},
        {"straight over black", false, {0, 0, 0}, {128, 0, 50, 0, 0, 0, 10, 20, 30, 1, 1, 1}},
        {"straight over a colour", false, {100, 150, 200},
         {178, 75, 150, 100, 150, 200, 10, 20, 30, 101, 150, 200}},
        // Premultiplied colour already holds its share: only the background is added.
        {"premultiplied over white", true, {255, 255, 255},
         {255, 127, 227, 255, 255, 255, 10, 20, 30, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes are copied in before every case, so each case starts from the pixels
        // listed above.
        std::copy(std::begin(argb), std::end(argb), image.row(0));
        PictureFacts facts;
        facts.alpha = true;
        facts.alphaPremultiplied = c.premultiplied;
        OutputRows rows(image, facts, false, c.background, nullptr, true);
        // The row holds three bytes per pixel, twelve for the four pixels, with alpha gone.
        const uint8_t* row = rows.row(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(row, row + 12), c.expected);
    }
}

// A 16 x 16 block of one half-transparent pixel in every format that holds
// alpha, straight and premultiplied, converted at quality 100 so that JPEG
// keeps a flat block within a few levels. The colour is (200, 100, 40) at
// alpha 128; premultiplied it is stored as (100, 50, 20). The expected
// values are worked out by hand: colour * 128 / 255 + background * 127 / 255.
TEST_F(PicturesTest, HalfTransparentPixelsOfEveryFormatComeOutOverTheBackground)
{
    // Builds a 16 x 16 four-channel picture of one RGBA value.
    const auto flat = [](std::array<uint8_t, 4> rgba) {
        TestPicture picture{16, 16, 4, {}};
        for (int i = 0; i < 16 * 16; ++i)
            picture.pixels.insert(picture.pixels.end(), rgba.begin(), rgba.end());
        return picture;
    };
    const TestPicture straight = flat({200, 100, 40, 128});
    const TestPicture premultiplied = flat({100, 50, 20, 128});

    const std::string tiffAssociated = temp_.file("associated.tif");
    // The premultiplied pixels go into the TIFF with associated alpha and the straight ones into
    // the TIFF with unassociated alpha, so each file's bytes mean what its kind of alpha says.
    writeTiff(tiffAssociated, {premultiplied}, {.kind = TiffKind::rgba});
    const std::string tiffUnassociated = temp_.file("unassociated.tif");
    writeTiff(tiffUnassociated, {straight}, {.kind = TiffKind::rgba, .unassociatedAlpha = true});
    // Writes the bytes into temp_ and returns the path, so the sources can be built inside the
    // array.
    const auto file = [&](const char* name, const std::vector<uint8_t>& bytes) {
        writeFileBytes(temp_.file(name), bytes);
        return temp_.file(name);
    };
    struct Source {
        const char* name;
        std::string path;
        int tolerance; // HEIF's own coding adds a little to JPEG's
    };
    // The BMP uses compression 3, bit fields, with a 108-byte header that has room for an alpha
    // mask, here the top byte.
    const Source sources[] = {
        {"TIFF, associated alpha", tiffAssociated, 3},
        {"TIFF, unassociated alpha", tiffUnassociated, 3},
        {"PNG", file("alpha.png", makePng(straight, {.colourType = 6})), 3},
        {"HEIF", file("alpha.heic", makeHeif(straight)), 5},
        {"HEIF, premultiplied", file("premultiplied.heic", makeHeif(premultiplied, {.premultipliedAlpha = true})), 5},
        {"WebP", file("alpha.webp", makeWebp(straight, {.lossless = true})), 3},
        {"BMP, 32 bits with an alpha mask",
         file("alpha.bmp", makeBmp(straight, {.bitCount = 32, .compression = 3, .headerSize = 108,
                                              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}})),
         3},
    };
    struct Background {
        RgbColour colour;
        Colour expected;
    };
    const Background backgrounds[] = {
        {{255, 255, 255}, {227, 177, 147}}, // 100.4 + 127, 50.2 + 127, 20.1 + 127
        {{0, 0, 0}, {100, 50, 20}},
        {{30, 160, 230}, {115, 130, 135}},  // 100.4 + 14.9, 50.2 + 79.7, 20.1 + 114.5
    };
    for (const Source& source : sources) {
        for (const Background& background : backgrounds) {
            SCOPED_TRACE(testing::Message() << source.name << " over " << int(background.colour.red) << ","
                                            << int(background.colour.green) << ","
                                            << int(background.colour.blue));
            const ConversionReport report =
                convertFile(source.path, {.quality = 100, .smoothing = 0, .background = background.colour});
            ASSERT_EQ(report.result, kConverted) << report.detail;
            const TestPicture out = decodeJpegFixture(destination_);
            ASSERT_EQ(out.channels, 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.pixel(8, 8)[k], background.expected[k], source.tolerance) << "channel " << k;
        }
    }
}

// The window and the engine's entries keep the colour profile and nothing
// else: an Exif block would turn the upright pixels again in a viewer, and
// XMP, IPTC and comments are dropped as the design says.
TEST_F(PicturesTest, OutputsCarryTheProfileAndNoOtherMetadata)
{
    const TestPicture picture = makeGradientPicture(24, 16);
    const std::vector<uint8_t> profile = makeIccProfile("RGB ", 5);
    const auto bytesOf = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The XMP block is the namespace string, a NUL, then the packet, carried as APP1.
    std::vector<uint8_t> xmp = bytesOf("http://ns.adobe.com/xap/1.0/");
    xmp.push_back(0);
    const std::vector<uint8_t> xmpPacket = bytesOf("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    xmp.insert(xmp.end(), xmpPacket.begin(), xmpPacket.end());
    // A Photoshop block holding one empty IPTC resource (8BIM 0x0404).
    std::vector<uint8_t> iptc = bytesOf("Photoshop 3.0");
    iptc.push_back(0);
    iptc.insert(iptc.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0});
    const std::string jpeg = temp_.file("tagged.jpg");
    writeJpegFixture(jpeg, picture,
                     {.exif = exifWithOrientation(6),
                      .iccProfile = profile,
                      .markers = {{JPEG_APP0 + 1, xmp}, {JPEG_APP0 + 13, iptc}, {JPEG_COM, bytesOf("a comment")}}});
    // First confirms that the source does hold Exif, ICC, XMP, Photoshop and comment blocks. Their
    // absence from the output then shows they were dropped, not that they were never written.
    ASSERT_EQ(jpegMarkers(jpeg), (std::vector<std::string>{"APP0 JFIF", "APP1 Exif", "APP2 ICC_PROFILE",
                                                            "APP1 http://ns.adobe.com/xap/1.0/",
                                                            "APP13 Photoshop 3.0", "COM"}));
    const std::string png = temp_.file("tagged.png");
    writeFileBytes(png, withPngChunk(makePng(picture, {.exif = exifWithOrientation(6), .iccProfile = profile}),
                                     pngChunk("tEXt", bytesOf(std::string("Comment\0a comment", 17))), "IDAT"));
    const std::string webp = temp_.file("tagged.webp");
    writeFileBytes(webp, makeWebp(picture, {.iccProfile = profile, .exif = exifWithOrientation(6)}));

    for (const std::string& path : {jpeg, png, webp}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(convertFile(path).result, kConverted);
        // Only the JFIF header and the profile remain.
        EXPECT_EQ(jpegMarkers(destination_), (std::vector<std::string>{"APP0 JFIF", "APP2 ICC_PROFILE"}));
        // The 24 x 16 picture with orientation 6 is 16 wide once upright, so the turn lives in the
        // pixels while no Exif is left to ask for it again.
        EXPECT_EQ(decodeJpegFixture(destination_).width, 16) << "turned upright in its pixels";
        // The other entry, ConvertToJpeg, must keep to the same rule.
        ASSERT_EQ(ConvertToJpeg(path.c_str(), destination_.c_str(), 0, 70, 1, 10), kConverted);
        EXPECT_EQ(jpegMarkers(destination_), (std::vector<std::string>{"APP0 JFIF", "APP2 ICC_PROFILE"}));
    }
}

TEST_F(PicturesTest, GraySourcesGiveOneComponentAndInksBecomeLight)
{
    const TestPicture gray = makeGradientPicture(24, 16, 1);
    const std::string grayJpeg = temp_.file("gray.jpg");
    writeJpegFixture(grayJpeg, gray);
    const std::string grayTiff = temp_.file("gray.tif");
    writeTiff(grayTiff, {gray}, {.kind = TiffKind::gray});
    TestPicture grayAlpha{24, 16, 2, {}};
    // Every level is paired with alpha 255, so compositing leaves it unchanged and the output can
    // be compared with gray.
    for (const uint8_t level : gray.pixels)
        grayAlpha.pixels.insert(grayAlpha.pixels.end(), {level, 255});
    const std::string grayAlphaPng = temp_.file("gray_alpha.png");
    writeFileBytes(grayAlphaPng, makePng(grayAlpha, {.colourType = 4}));
    for (const std::string& path : {grayJpeg, grayTiff, grayAlphaPng}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(convertFile(path).result, kConverted);
        const TestPicture out = decodeJpegFixture(destination_);
        EXPECT_EQ(out.channels, 1);
        // A mean difference below 6 allows for JPEG's loss but not for wrong levels.
        EXPECT_LT(meanAbsoluteDifference(out, gray), 6.0);
    }

    // Adobe's files store inks inverted: 255 is no ink. Cyan alone leaves
    // green and blue; black ink takes all light.
    TestPicture inks{16, 16, 4, {}};
    // The first 128 pixels, rows 0 to 7 of the 16-wide picture, store cyan 0, which is full cyan
    // ink, and no other ink. The rest store black 55, which is 200 of 255 ink and leaves 55 of
    // each light.
    for (int i = 0; i < 256; ++i)
        inks.pixels.insert(inks.pixels.end(), i < 128 ? std::initializer_list<uint8_t>{0, 255, 255, 255}
                                                      : std::initializer_list<uint8_t>{255, 255, 255, 55});
    // The plain CMYK coding and the YCCK coding of the same inks must decode alike, and the
    // report's variant must name which one was read.
    for (const bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        const std::string path = temp_.file("inks.jpg");
        writeJpegFixture(path, inks, {.quality = 100, .cmyk = true, .ycck = ycck});
        const ConversionReport report = convertFile(path);
        ASSERT_EQ(report.result, kConverted) << report.detail;
        EXPECT_NE(report.variant.find(ycck ? "YCCK" : "CMYK"), std::string::npos);
        const TestPicture out = decodeJpegFixture(destination_);
        ASSERT_EQ(out.channels, 3);
        // (8, 3) lies in the cyan half and (8, 12) in the black half.
        EXPECT_TRUE(near(out.pixel(8, 3), Colour{0, 255, 255}));
        EXPECT_TRUE(near(out.pixel(8, 12), Colour{55, 55, 55}));
    }
}

TEST_F(PicturesTest, DamagedFilesFailUnlessSalvagedAndTheWindowShowsWhatDecodes)
{
    const std::string good = temp_.file("good.jpg");
    writeJpegFixture(good, makeGradientPicture(64, 64));
    std::vector<uint8_t> half = readFileBytes(good);
    // Keeps the file's first half, cut with no regard for where its markers fall.
    half.resize(half.size() / 2);

    // A placeholder in the destination shows that a refused conversion leaves an existing output
    // as it was.
    writeFileBytes(destination_, {'k', 'e', 'e', 'p'});
    const ConversionReport refused = convert(half);
    EXPECT_EQ(refused.result, kSourceUnreadable);
    EXPECT_EQ(refused.cause, FailureCause::damaged);
    EXPECT_EQ(refused.detail, "data ends early");
    EXPECT_FALSE(refused.salvaged);
    EXPECT_EQ(readFileBytes(destination_), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // With salvage the same bytes convert: the reason becomes a warning, and the report marks the
    // result salvaged.
    const ConversionReport salvaged = convert(half, {.salvage = true});
    EXPECT_EQ(salvaged.result, kConverted);
    EXPECT_EQ(salvaged.warnings, std::vector<std::string>{"data ends early"});
    EXPECT_TRUE(salvaged.salvaged);
    // The salvaged output keeps the source's full height of 64 rows.
    EXPECT_EQ(decodeJpegFixture(destination_).height, 64);
    // A whole file is not marked salvaged, even when salvage is allowed.
    EXPECT_FALSE(convert(readFileBytes(good), {.salvage = true}).salvaged);

    const std::string source = temp_.file("half.jpg");
    writeFileBytes(source, half);
    // ConvertToJpeg converts the cut file.
    EXPECT_EQ(ConvertToJpeg(source.c_str(), destination_.c_str(), 0, 70, 1, 10), kConverted);

    // A PNG cut in its data: refused, or its first rows salvaged.
    // Large enough that libpng has rows to give before it reads past the cut.
    std::vector<uint8_t> png = makePng(makeGradientPicture(1600, 1200));
    // Keeps two thirds of the bytes. Without salvage the cause is damaged; with it the conversion
    // succeeds, carrying the same warning as the JPEG.
    png.resize(png.size() * 2 / 3);
    EXPECT_EQ(convert(png).cause, FailureCause::damaged);
    const ConversionReport pngSalvaged = convert(png, {.salvage = true});
    EXPECT_EQ(pngSalvaged.result, kConverted);
    EXPECT_EQ(pngSalvaged.warnings, std::vector<std::string>{"data ends early"});
    EXPECT_TRUE(pngSalvaged.salvaged);
}

TEST_F(PicturesTest, LayoutsNotReadAreRefusedByName)
{
    // An 8 x 8 JPEG is written and read back in one expression, then changed in place.
    std::vector<uint8_t> twelveBit = readFileBytes([&] {
        const std::string path = temp_.file("plain.jpg");
        writeJpegFixture(path, makeGradientPicture(8, 8));
        return path;
    }());
    // The precision byte of the frame header (SOF0: FF C0, length, precision).
    for (size_t i = 0; i + 4 < twelveBit.size(); ++i)
        if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
            twelveBit[i + 4] = 12;
            break;
        }
    // The refusal names the variant and still reports the format as JPEG.
    const ConversionReport report = convert(twelveBit);
    EXPECT_EQ(report.cause, FailureCause::unsupportedVariant);
    EXPECT_EQ(report.detail, "12-bit JPEG");
    EXPECT_EQ(report.format, "JPEG");

    // A hundred bytes of 'x' match no format.
    const ConversionReport unknown = convert(std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(unknown.cause, FailureCause::unsupportedFormat);
}

TEST_F(PicturesTest, PicturesAboveThePixelLimitAreRefusedBeforeTheyCostAnything)
{
    // A few hundred bytes declaring 26000 x 26000 pixels.
    const std::vector<uint8_t> huge = makeRawPng(26000, 26000, 8, 2, std::vector<uint8_t>(100, 0));
    // 26000 x 26000 is 676000000 pixels, over the limit quoted in the detail, and the header alone
    // says so.
    const ConversionReport report = convert(huge);
    EXPECT_EQ(report.result, kSourceUnreadable);
    EXPECT_EQ(report.cause, FailureCause::tooLarge);
    EXPECT_EQ(report.detail, "26000 × 26000 pixels, limit 268435456");

    // 30 x 20 is 600 pixels. A limit of 599 refuses it and 600 lets it through, so the limit
    // itself is allowed; 0 does not refuse it either.
    const std::vector<uint8_t> small = makePng(makeGradientPicture(30, 20));
    EXPECT_EQ(convert(small, {.pixelLimit = 599}).cause, FailureCause::tooLarge);
    EXPECT_EQ(convert(small, {.pixelLimit = 600}).result, kConverted);
    EXPECT_EQ(convert(small, {.pixelLimit = 0}).result, kConverted);
}

TEST_F(PicturesTest, SourcesThatAreNoPictureFileAreNamedAndNeverWaitedOn)
{
    const std::string fifo = temp_.file("fifo.png");
    // Opening a fifo with no writer for reading would block, so the conversion has to refuse it by
    // its file type.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = temp_.file("folder.png");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string path;
        int result;
        FailureCause cause;
    };
    // A fifo and a device count as not regular files, and a folder has its own cause. A missing
    // path returns kSourceMissing rather than kSourceUnreadable.
    const Case cases[] = {
        {"a fifo without a writer", fifo, kSourceUnreadable, FailureCause::notRegularFile},
        {"a device", "/dev/zero", kSourceUnreadable, FailureCause::notRegularFile},
        {"a folder", folder, kSourceUnreadable, FailureCause::isFolder},
        {"nothing", temp_.file("missing.png"), kSourceMissing, FailureCause::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionReport report = convertFile(c.path);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.cause, c.cause);
    }
    // Removes the fifo and the folder made above.
    std::remove(fifo.c_str());
    rmdir(folder.c_str());
}

// Run in a child process, as a user that is not root when `unprivileged`
// (root may read and write anything); the child's cause is its exit status.
FailureCause causeInChild(bool unprivileged, const std::function<FailureCause()>& convert)
{
    // The fork keeps the changed user, permissions and environment out of the test process.
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, because once setuid has made the process an
        // ordinary user, setgid would no longer be permitted. The child exits with 100 if either
        // call fails.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        // _exit skips the atexit handlers and stdio buffers copied from the parent. The cause's
        // integer value becomes the exit status, and WEXITSTATUS gives back only its low 8 bits.
        _exit(static_cast<int>(convert()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ends by a signal yields none, which no caller here expects, so the check fails.
    return WIFEXITED(status) ? static_cast<FailureCause>(WEXITSTATUS(status)) : FailureCause::none;
}

TEST_F(PicturesTest, UnreadableSourcesAndUnusableTemporaryFoldersAreNamed)
{
    const std::string source = temp_.file("private.png");
    writeFileBytes(source, makePng(makeGradientPicture(30, 20)));
    // No mode bit lets its owner read it; root passes any mode, so the child
    // gives up root first.
    chmod(source.c_str(), 0);
    EXPECT_EQ(causeInChild(true, [&] {
                  return convertImage({.sourcePath = source, .destinationPath = "/dev/null"}).cause;
              }),
              FailureCause::permissionDenied);
    // Restoring the mode lets the next case read the source and lets the folder be cleaned up.
    chmod(source.c_str(), 0600);
    // A folder in which nobody, root included, may create a file.
    EXPECT_EQ(causeInChild(false, [&] {
                  // Set only in the child, so the test process keeps its own TMPDIR.
                  setenv("TMPDIR", "/proc/self/", 1);
                  return convertImage({.sourcePath = source, .destinationPath = "/dev/null"}).cause;
              }),
              FailureCause::workFolderUnusable);
}

// What the window shows while the button is held: the source's own pixels,
// upright and fitted, with no JPEG in between (a PNG keeps them exact).
TEST_F(PicturesTest, TheDecodeEntryGivesTheUprightPixelsAConversionWouldEncode)
{
    const TestPicture stored = quadrants(kRed, kGreen, kBlue, kYellow);
    const std::string png = temp_.file("tagged.png");
    // Orientation 1 leaves the picture as stored, while 6 and 8 are the two quarter turns.
    for (const Landing& landing : {kLandings[0], kLandings[5], kLandings[7]}) {
        SCOPED_TRACE(testing::Message() << "orientation " << landing.orientation);
        writeFileBytes(png, makePng(stored, {.exif = exifWithOrientation(landing.orientation)}));
        // decodeImage returns pixels and a report and writes no output file.
        const DecodedPicture decoded = decodeImage({.sourcePath = png});
        const ConversionReport& report = decoded.report;
        ASSERT_EQ(report.result, kConverted) << report.detail;
        const bool turned = landing.orientation >= 5;
        EXPECT_EQ(report.widthIn, 48);
        EXPECT_EQ(report.uprightWidthIn, turned ? 32 : 48);
        EXPECT_EQ(report.uprightHeightIn, turned ? 48 : 32);
        // With no maxWidth, the decoded size equals the upright source size.
        ASSERT_EQ(report.widthOut, report.uprightWidthIn);
        ASSERT_EQ(report.heightOut, report.uprightHeightIn);
        ASSERT_EQ(decoded.components, 3);
        // Always 32 * 48 pixels whatever the orientation, three bytes each.
        ASSERT_EQ(decoded.pixels.size(), size_t(32 * 48 * 3));
        const int w = report.widthOut, h = report.heightOut;
        const auto at = [&](int x, int y) {
            const uint8_t* p = &decoded.pixels[3 * size_t(y * w + x)];
            return Colour{p[0], p[1], p[2]};
        };
        // Exact equality at the corners is possible because the PNG is lossless and no JPEG step
        // comes between.
        EXPECT_EQ(at(0, 0), landing.upright[0]);
        EXPECT_EQ(at(w - 1, 0), landing.upright[1]);
        EXPECT_EQ(at(0, h - 1), landing.upright[2]);
        EXPECT_EQ(at(w - 1, h - 1), landing.upright[3]);
    }

    // png still holds the orientation 8 picture from the loop's last pass.
    const DecodedPicture fitted =
        decodeImage({.sourcePath = png, .grayscale = true, .maxWidth = 16});
    ASSERT_EQ(fitted.report.result, kConverted);
    EXPECT_EQ(fitted.report.widthOut, 16);
    EXPECT_EQ(fitted.report.heightOut, 24); // 32 x 48 upright (orientation 8), fitted to 16 wide
    EXPECT_EQ(fitted.components, 1);
    EXPECT_EQ(fitted.pixels.size(), size_t(16 * 24));

    // A missing source gives kSourceMissing and no pixels.
    const DecodedPicture missing = decodeImage({.sourcePath = temp_.file("absent.png")});
    EXPECT_EQ(missing.report.result, kSourceMissing);
    EXPECT_TRUE(missing.pixels.empty());
}

} // namespace

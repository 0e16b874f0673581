// rewriteJpeg: a JPEG written again from its own blocks keeps every pixel
// and lets nothing through but its header, its colour profile and the
// orientation its blocks still need.
#include "velmora/convert.h"
#include "image_fixtures.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Markers = std::vector<std::string>;
using Segment = std::pair<int, std::vector<uint8_t>>;

// Copies each character, embedded zero bytes included, with no terminator added.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Segments that carry a position or something unknown, as cameras, phones
// and editors leave them: a Photoshop block of resources, a second Exif
// block, an APP3 of a maker's own and a comment.
const std::vector<Segment> kForeignSegments = {
    {0xED, bytesOf(std::string("Photoshop 3.0\0", 14) + std::string(30, '\0'))},
    {0xE1, bytesOf(std::string("Exif\0\0", 6) + "MM\0*GPS 48.85N 2.35E")},
    {0xE3, bytesOf("META position 48.85N")},
    {0xFE, bytesOf("taken at home")},
};

class JpegRewriteTest : public TempFolderTest {
protected:
    // Every call writes to the same out.jpg, so each case's checks read the file this call
    // produced. salvage and progressive default to false.
    ConversionReport rewrite(const std::string& source, bool salvage = false, bool progressive = false) const
    {
        ConversionRequest request;
        request.sourcePath = source;
        request.destinationPath = temp_.file("out.jpg");
        request.salvage = salvage;
        request.progressive = progressive;
        return rewriteJpeg(request);
    }
    std::string out() const { return temp_.file("out.jpg"); }
};

TEST_F(JpegRewriteTest, KeepsEveryPixelAndNothingButTheMarkersAConversionWrites)
{
    // A second picture after the first, as multi-picture files and motion
    // photos carry it, with its own metadata.
    const std::vector<uint8_t> trailer =
        encodeJpegFixture(makeGradientPicture(16, 16), {.markers = {{0xE1, bytesOf("Exif GPS")}}});
    const std::vector<uint8_t> profile = makeIccProfile("RGB ", 3);
    struct Case {
        const char* name;
        TestPicture picture;
        JpegFixtureOptions options;
        bool progressive;
        Markers markers;
        int orientation; // what a conversion of the rewritten file turns by
        const char* subsampling; // as the report names the blocks' own
    };
    // Only the markers listed survive. Foreign segments, including an Exif that holds no
    // orientation, are dropped. An Exif is kept only when it records an orientation other than 1.
    // The CMYK file keeps its Adobe segment and gains no JFIF header.
    const Case cases[] = {
        {"colour, foreign segments", makeGrainyPicture(61, 47), {.markers = kForeignSegments}, false,
         {"APP0 JFIF"}, 1, "4:2:0"},
        {"gray, progressive in and out", makeGradientPicture(40, 24, 1),
         {.progressive = true, .markers = kForeignSegments}, true, {"APP0 JFIF"}, 1, "gray"},
        {"stored on its side", makeGrainyPicture(64, 48),
         {.exif = exifWithOrientation(6), .markers = kForeignSegments}, false, {"APP0 JFIF", "APP1 Exif"}, 6, "4:2:0"},
        {"mirrored, big-endian Exif", makeGrainyPicture(33, 20),
         {.exif = exifWithOrientation(2, true)}, false, {"APP0 JFIF", "APP1 Exif"}, 2, "4:2:0"},
        {"colour profile", makeGrainyPicture(48, 32), {.iccProfile = profile, .markers = kForeignSegments},
         false, {"APP0 JFIF", "APP2 ICC_PROFILE"}, 1, "4:2:0"},
        {"CMYK", makeGradientPicture(20, 12, 4), {.cmyk = true}, false, {"APP14 Adobe"}, 1, "4:4:4"},
        {"4:2:2", makeGrainyPicture(30, 18), {.horizontalSampling = 2, .verticalSampling = 1}, false,
         {"APP0 JFIF"}, 1, "4:2:2"},
        {"4:4:4", makeGrainyPicture(30, 18), {.horizontalSampling = 1, .verticalSampling = 1}, false,
         {"APP0 JFIF"}, 1, "4:4:4"},
        {"4:4:0", makeGrainyPicture(30, 18), {.horizontalSampling = 1, .verticalSampling = 2}, false,
         {"APP0 JFIF"}, 1, "4:4:0"},
        {"4:1:1", makeGrainyPicture(30, 18), {.horizontalSampling = 4, .verticalSampling = 1}, false,
         {"APP0 JFIF"}, 1, "4:1:1"},
        {"a rarer layout", makeGrainyPicture(30, 18), {.horizontalSampling = 3, .verticalSampling = 1},
         false, {"APP0 JFIF"}, 1, "3x1 to 1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = encodeJpegFixture(c.picture, c.options);
        // A second complete JPEG is appended after the first one's end marker, so a rewrite that
        // copied trailing bytes would show up below.
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        const std::string source = temp_.file("source.jpg");
        writeFileBytes(source, bytes);

        const ConversionReport report = rewrite(source, false, c.progressive);
        // On failure the report's detail text is printed with the assertion.
        ASSERT_EQ(report.result, kConverted) << report.detail;
        EXPECT_FALSE(report.damaged);
        EXPECT_EQ(report.format, "JPEG");
        EXPECT_EQ(report.widthOut, c.picture.width);
        EXPECT_EQ(report.heightOut, c.picture.height);
        // The reported byte count must equal the file actually written.
        EXPECT_EQ(report.bytesWritten, std::filesystem::file_size(out()));
        EXPECT_EQ(report.subsampling, c.subsampling);
        // Zero difference: copying the blocks must leave every decoded sample exactly as the
        // source's.
        EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(out()), decodeJpegFixture(source)), 0.0);
        EXPECT_EQ(jpegMarkers(out()), c.markers);
        // The profile is carried over unchanged, and stays empty when the source had none.
        EXPECT_EQ(jpegIccProfile(out()), c.options.iccProfile);
        // Nothing after the end of the picture.
        const std::vector<uint8_t> written = readFileBytes(out());
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(written[written.size() - 2], 0xFF);
        EXPECT_EQ(written.back(), 0xD9);
        // The output is smaller than the source without its trailer, so none of the appended
        // picture can have been copied.
        EXPECT_LT(written.size(), bytes.size() - trailer.size());

        ConversionRequest again;
        again.sourcePath = out();
        // Decoding the rewritten file must report the orientation its kept Exif still gives, or 1
        // when none was kept.
        EXPECT_EQ(decodeImage(again).report.orientation, c.orientation);
    }
}

TEST_F(JpegRewriteTest, DamageFailsUnlessSalvageIsAsked)
{
    std::vector<uint8_t> bytes = encodeJpegFixture(makeGrainyPicture(64, 64));
    // Cutting the file to two thirds of its bytes leaves the header whole and the scan data short.
    bytes.resize(bytes.size() * 2 / 3);
    const std::string cut = temp_.file("cut.jpg");
    writeFileBytes(cut, bytes);

    const ConversionReport refused = rewrite(cut);
    EXPECT_EQ(refused.result, kSourceUnreadable);
    EXPECT_EQ(refused.cause, FailureCause::damaged);
    EXPECT_EQ(refused.detail, "data ends early");
    // A refused rewrite creates no output file.
    EXPECT_FALSE(std::filesystem::exists(out()));

    // With salvage on, the same file converts and its full width survives. The damage is reported
    // through the damaged flag and a warning instead of a failure.
    const ConversionReport salvaged = rewrite(cut, true);
    ASSERT_EQ(salvaged.result, kConverted);
    EXPECT_TRUE(salvaged.damaged);
    EXPECT_EQ(salvaged.warnings, std::vector<std::string>{"data ends early"});
    EXPECT_EQ(decodeJpegFixture(out()).width, 64);
}

TEST_F(JpegRewriteTest, OtherFilesAreNotRewritten)
{
    const std::string text = temp_.file("notes.jpg");
    writeFileBytes(text, bytesOf("not a picture at all"));
    struct Case {
        const char* name;
        std::string source;
        FailureCause cause;
    };
    const Case cases[] = {
        {"missing", temp_.file("missing.jpg"), FailureCause::notFound},
        {"not a picture", text, FailureCause::unsupportedFormat},
        {"a folder", temp_.path(), FailureCause::isFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionReport report = rewrite(c.source);
        EXPECT_NE(report.result, kConverted);
        EXPECT_EQ(report.cause, c.cause);
        // No failure case creates an output file.
        EXPECT_FALSE(std::filesystem::exists(out()));
    }
}

} // namespace

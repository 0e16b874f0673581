// velmora-convert --keep-metadata: what a photo's Exif and XMP become in its
// output, read back with exiv2.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <map>

namespace {

using Tags = std::map<std::string, std::string>;

// Every Exif and XMP value of the file at `path`, by key.
Tags readTags(const std::string& path)
{
    const auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Tags tags;
    for (const auto& datum : image->exifData())
        tags[datum.key()] = datum.toString();
    for (const auto& datum : image->xmpData())
        tags[datum.key()] = datum.toString();
    for (const auto& datum : image->iptcData())
        tags[datum.key()] = datum.toString();
    return tags;
}

// A camera photo stored on its side, with a place, an author and a caption.
void addCameraMetadata(const std::string& path)
{
    const auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Model"] = "Test Camera";
    exif["Exif.Image.Orientation"] = uint16_t{6};
    exif["Exif.Photo.DateTimeOriginal"] = "2019:07:01 10:11:12";
    exif["Exif.Photo.PixelXDimension"] = uint32_t{64};
    exif["Exif.Photo.PixelYDimension"] = uint32_t{48};
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
    image->xmpData()["Xmp.dc.creator"] = "Someone";
    image->xmpData()["Xmp.exif.GPSLatitude"] = "48,51.0N";
    image->xmpData()["Xmp.tiff.Orientation"] = "6";
    image->iptcData()["Iptc.Application2.Caption"] = "A caption";
    image->setComment("A comment");
    image->writeMetadata();
}

// The three ways a run may treat metadata, and what the output then holds.
struct MetadataChoice {
    std::vector<std::string> arguments;
    const char* output;
    bool metadata;
    bool position;
};
const MetadataChoice kMetadataChoices[] = {
    {{}, "plain.jpg", false, false},
    {{"--keep-metadata"}, "kept.jpg", true, false},
    {{"--keep-metadata", "--keep-gps"}, "with-gps.jpg", true, true},
};

TEST_F(ConvertToolTest, KeptMetadataIsUprightAndLeavesThePositionUnlessAsked)
{
    Exiv2::XmpParser::initialize();
    makePicture("photo.jpg", 64, 48);
    addCameraMetadata(at("photo.jpg"));
    ASSERT_EQ(readTags(at("photo.jpg")).at("Exif.GPSInfo.GPSLatitude"), "48/1 51/1 0/1");
    ASSERT_EQ(jpegMarkers(at("photo.jpg")).back(), "COM");

    for (const MetadataChoice& c : kMetadataChoices) {
        SCOPED_TRACE(c.output);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", c.output, "photo.jpg"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The pixels are turned, so orientation 1 is the truth.
        expectPicture(c.output, 48, 64);
        // Markers as libjpeg reads them: nothing but what is asked, and never
        // the comment.
        const std::vector<std::string> kept = {"APP0 JFIF", "APP1 Exif", "APP1 http://ns.adobe.com/xap/1.0/",
                                               "APP13 Photoshop 3.0"};
        EXPECT_EQ(jpegMarkers(at(c.output)), c.metadata ? kept : std::vector<std::string>{"APP0 JFIF"});
        const Tags tags = readTags(at(c.output));
        if (!c.metadata) {
            EXPECT_TRUE(tags.empty()) << testing::PrintToString(tags);
            continue;
        }
        EXPECT_EQ(tags.at("Exif.Image.Model"), "Test Camera");
        EXPECT_EQ(tags.at("Exif.Photo.DateTimeOriginal"), "2019:07:01 10:11:12");
        EXPECT_EQ(tags.at("Exif.Image.Orientation"), "1");
        EXPECT_EQ(tags.at("Xmp.tiff.Orientation"), "1");
        EXPECT_EQ(tags.at("Exif.Photo.PixelXDimension"), "48");
        EXPECT_EQ(tags.at("Exif.Photo.PixelYDimension"), "64");
        EXPECT_EQ(tags.at("Xmp.dc.creator"), "Someone");
        EXPECT_EQ(tags.at("Iptc.Application2.Caption"), "A caption");
        EXPECT_EQ(tags.contains("Exif.GPSInfo.GPSLatitude"), c.position);
        EXPECT_EQ(tags.contains("Exif.Image.GPSTag"), c.position);
        EXPECT_EQ(tags.contains("Xmp.exif.GPSLatitude"), c.position);
    }
}

TEST_F(ConvertToolTest, MetadataOfAPictureWithoutAnyIsNoWarning)
{
    writeFileBytes(at("scan.pcx"), makePcx(makeGradientPicture(16, 8, 1)));
    makePicture("plain.jpg", 16, 8);
    const ProgramRun result = run({"--keep-metadata", "-o", "out/", "scan.pcx", "plain.jpg"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expectPicture("out/scan.jpg", 16, 8);
    expectPicture("out/plain.jpg", 16, 8);
}

// A JPEG whose result would be larger is copied as it was, but shares no
// more than its conversion would have: its orientation, which its pixels
// still need, and the rest only as asked.
TEST_F(ConvertToolTest, AKeptCopyCarriesNoMoreMetadataThanAConversion)
{
    Exiv2::XmpParser::initialize();
    // Grain costs bytes: at a low quality the file grows when written again
    // at a high one, whatever its metadata weighs.
    TestPicture grainy = makeGradientPicture(320, 240);
    uint32_t state = 1;
    for (uint8_t& sample : grainy.pixels) {
        state = state * 1103515245 + 12345;
        sample = static_cast<uint8_t>(sample / 2 + (state >> 24) / 2);
    }
    writeJpegFixture(at("source.jpg"), grainy);
    ASSERT_EQ(run({"-q", "15", "-o", "photo.jpg", "source.jpg"}).exitStatus, 0);
    addCameraMetadata(at("photo.jpg"));
    const TestPicture pixels = decodeJpegFixture(at("photo.jpg"));

    for (const MetadataChoice& c : kMetadataChoices) {
        SCOPED_TRACE(c.output);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"-q", "100", "-o", c.output, "photo.jpg"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("kept as it was"), std::string::npos) << result.out;
        EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(at(c.output)), pixels), 0.0);
        const Tags tags = readTags(at(c.output));
        EXPECT_EQ(tags.at("Exif.Image.Orientation"), "6");
        EXPECT_EQ(tags.contains("Exif.Image.Model"), c.metadata);
        EXPECT_EQ(tags.contains("Xmp.dc.creator"), c.metadata);
        EXPECT_EQ(tags.contains("Iptc.Application2.Caption"), c.metadata);
        EXPECT_EQ(tags.contains("Exif.GPSInfo.GPSLatitude"), c.position);
        EXPECT_EQ(tags.contains("Xmp.exif.GPSLatitude"), c.position);
    }
}

} // namespace

// velmora-convert --keep-metadata: what a photo's Exif and XMP become in its
// output, read back with exiv2 and exiftool, and what a kept copy lets
// through.
#include "convert_tool_fixture.h"
#include "codec_fixtures.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <map>
#include <set>
#include <sstream>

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

// Tests that read their outputs with exiftool, as users check them.
class ExiftoolTest : public ConvertToolTest {
protected:
    // Every tag exiftool finds in the file at `path`, as "Group:Tag", but
    // for what it says of the file itself; `text` gets all it printed.
    std::set<std::string> exiftoolTags(const std::string& path, std::string& text) const
    {
        const ProgramRun run =
            runProgram("/usr/bin/exiftool", {"-a", "-u", "-G1", "-s", path}, work_, capture_);
        EXPECT_EQ(run.exitStatus, 0) << "exiftool (Debian libimage-exiftool-perl) is needed: " << run.err;
        text = run.out;
        std::set<std::string> tags;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t close = line.find(']');
            if (line.empty() || line[0] != '[' || close == std::string::npos)
                continue;
            const std::string group = line.substr(1, close - 1);
            std::istringstream rest(line.substr(close + 1));
            std::string tag;
            rest >> tag;
            if (group != "ExifTool" && group != "System" && group != "File" && group != "Composite")
                tags.insert(group + ":" + tag);
        }
        return tags;
    }
};

std::vector<uint8_t> segment(uint8_t marker, const std::string& payload)
{
    std::vector<uint8_t> bytes{0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
                               static_cast<uint8_t>(payload.size() + 2)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A photo stored on its side with a position, and something that a copy
// of its bytes would pass on: segments placed before its own, and what
// follows its end.
struct HostileLayout {
    const char* name;
    std::vector<uint8_t> before; // inserted right after the start of the picture
    std::vector<uint8_t> after;  // appended after its end
};

TEST_F(ExiftoolTest, KeptAndLosslessCopiesCarryNoPositionNorUnknownSegment)
{
    Exiv2::XmpParser::initialize();
    // A second picture with its own position, as multi-picture files and
    // motion photos carry one.
    writeJpegFixture(at("second.jpg"), makeGradientPicture(16, 16));
    addCameraMetadata(at("second.jpg"));
    const std::vector<uint8_t> second = readFileBytes(at("second.jpg"));
    std::string withNul("Photoshop 3.0", 14);
    const HostileLayout layouts[] = {
        {"Photoshop block of zeros", segment(0xED, withNul + std::string(30, '\0')), {}},
        {"Exif with a damaged TIFF header", segment(0xE1, std::string("Exif\0\0XX*\0GPS 48.85N", 20)), {}},
        {"a maker's APP3 and a comment", segment(0xE3, "META GPS 48.85N 2.35E"), {}},
        {"a second picture after the end", {}, second},
        {"text after the end", {}, std::vector<uint8_t>{'G', 'P', 'S', ' ', '4', '8', 'N'}},
    };
    // Grain at a low quality: written again at 100 the picture grows, so
    // it is kept.
    writeJpegFixture(at("base.jpg"), makeGrainyPicture(320, 240), {.quality = 20});
    addCameraMetadata(at("base.jpg"));
    const std::vector<uint8_t> base = readFileBytes(at("base.jpg"));
    const TestPicture pixels = decodeJpegFixture(at("base.jpg"));

    const std::vector<std::vector<std::string>> modes = {{"-q", "100"}, {"--lossless"}};
    for (const HostileLayout& layout : layouts) {
        std::vector<uint8_t> bytes(base.begin(), base.begin() + 2);
        bytes.insert(bytes.end(), layout.before.begin(), layout.before.end());
        bytes.insert(bytes.end(), base.begin() + 2, base.end());
        bytes.insert(bytes.end(), layout.after.begin(), layout.after.end());
        writeFileBytes(at("photo.jpg"), bytes);
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string(layout.name) + ", " + mode[0]);
            std::vector<std::string> arguments = mode;
            arguments.insert(arguments.end(), {"-f", "-o", "out.jpg", "photo.jpg"});
            const ProgramRun result = run(arguments);
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            if (mode[0] == "-q") {
                EXPECT_NE(result.out.find("kept as it was"), std::string::npos) << result.out;
            }
            EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(at("out.jpg")), pixels), 0.0);
            std::string text;
            // The blocks were not turned: the orientation must stay, and
            // nothing else.
            EXPECT_EQ(exiftoolTags(at("out.jpg"), text),
                      (std::set<std::string>{"JFIF:JFIFVersion", "JFIF:ResolutionUnit", "JFIF:XResolution",
                                             "JFIF:YResolution", "IFD0:Orientation"}));
            EXPECT_EQ(text.find("GPS"), std::string::npos) << text;
            const std::vector<uint8_t> out = readFileBytes(at("out.jpg"));
            EXPECT_EQ(std::vector<uint8_t>(out.end() - 2, out.end()), (std::vector<uint8_t>{0xFF, 0xD9}));
        }
    }
}

// An XMP packet as phones, drones and picture agencies write it: a creator,
// and positions and places in the namespaces of Exif, Photoshop, the IPTC
// Core and Extension and a drone maker.
const char kPlacesXmp[] = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
 xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
 xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/"
 xmlns:exif="http://ns.adobe.com/exif/1.0/"
 xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/"
 photoshop:City="Lyon" Iptc4xmpCore:Location="Rue Neuve" drone-dji:GpsLatitude="45.76"
 exif:GPSLongitude="4,50.0E">
<dc:creator><rdf:Seq><rdf:li>Someone</rdf:li></rdf:Seq></dc:creator>
<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">
 <Iptc4xmpExt:Sublocation>Place Bellecour</Iptc4xmpExt:Sublocation>
 <exif:GPSLatitude>45,45.5N</exif:GPSLatitude>
</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";

TEST_F(ExiftoolTest, KeptMetadataNamesNoPlaceUnlessPositionsAreAsked)
{
    Exiv2::XmpParser::initialize();
    writeJpegFixture(at("photo.jpg"), makeGradientPicture(64, 48),
                     {.markers = {{0xE1, [] {
                                       std::string packet = "http://ns.adobe.com/xap/1.0/";
                                       packet.push_back('\0');
                                       packet += kPlacesXmp;
                                       return std::vector<uint8_t>(packet.begin(), packet.end());
                                   }()}}});
    {
        const auto image = Exiv2::ImageFactory::open(at("photo.jpg"));
        image->readMetadata();
        image->exifData()["Exif.Image.Model"] = "Test Camera";
        image->exifData()["Exif.Photo.BodySerialNumber"] = "SN123456";
        image->exifData()["Exif.GPSInfo.GPSLatitude"] = "45/1 45/1 0/1";
        image->iptcData()["Iptc.Application2.City"] = "Lyon";
        image->iptcData()["Iptc.Application2.SubLocation"] = "Bellecour";
        image->iptcData()["Iptc.Application2.Caption"] = "A caption";
        image->writeMetadata();
    }
    std::string text;
    const std::set<std::string> source = exiftoolTags(at("photo.jpg"), text);
    for (const char* tag : {"XMP-drone-dji:GPSLatitude", "XMP-photoshop:City", "XMP-iptcExt:LocationShownSublocation",
                            "IPTC:City", "GPS:GPSLatitude", "ExifIFD:SerialNumber"})
        ASSERT_TRUE(source.contains(tag)) << tag << " in\n" << text;

    struct Case {
        std::vector<std::string> arguments;
        bool places;
    };
    for (const Case& c : {Case{{"--keep-metadata"}, false}, Case{{"--keep-metadata", "--keep-gps"}, true}}) {
        SCOPED_TRACE(c.places ? "with places" : "without places");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-f", "-o", "out.jpg", "photo.jpg"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::set<std::string> tags = exiftoolTags(at("out.jpg"), text);
        EXPECT_TRUE(tags.contains("IFD0:Model")) << text;
        EXPECT_TRUE(tags.contains("XMP-dc:Creator")) << text;
        EXPECT_TRUE(tags.contains("IPTC:Caption-Abstract")) << text;
        // What no allow list names goes, whatever is asked.
        EXPECT_EQ(text.find("Serial"), std::string::npos) << text;
        EXPECT_EQ(text.find("drone"), std::string::npos) << text;
        for (const char* place : {"GPS", "Lyon", "Bellecour", "Rue Neuve"})
            EXPECT_EQ(text.find(place) != std::string::npos, c.places) << place << " in\n" << text;
    }
}

TEST_F(ConvertToolTest, MetadataThatCannotBeReadWholeFailsItsFile)
{
    writeJpegFixture(at("photo.jpg"), makeGradientPicture(64, 48),
                     {.markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', '*', 0, 8, 0, 0, 0}}}});
    const ProgramRun kept = run({"--keep-metadata", "-o", "out.jpg", "photo.jpg"});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_NE(kept.err.find("photo.jpg: the metadata cannot be read: "), std::string::npos) << kept.err;
    EXPECT_EQ(files(), (Names{"photo.jpg"}));
    // Where no metadata was asked for, none is read.
    const ProgramRun dropped = run({"-o", "out.jpg", "photo.jpg"});
    EXPECT_EQ(dropped.exitStatus, 0) << dropped.err;
    EXPECT_EQ(jpegMarkers(at("out.jpg")), std::vector<std::string>{"APP0 JFIF"});
}

// HEIF and AVIF hold their Exif and XMP in the container, which exiv2
// cannot read: the engine's reader hands them over, and the allow list
// applies as to any other.
TEST_F(ExiftoolTest, MetadataOfHeifAndAvifIsCarriedFromTheContainer)
{
    Exiv2::XmpParser::initialize();
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Test Phone";
    exif["Exif.Photo.DateTimeOriginal"] = "2021:03:04 05:06:07";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "45/1 45/1 0/1";
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        SCOPED_TRACE(codec == HeifCodec::av1 ? "AVIF" : "HEIC");
        const std::vector<uint8_t> bytes = makeHeif(
            makeGradientPicture(64, 48), {.codec = codec, .exif = tiff, .xmp = kPlacesXmp});
        ASSERT_FALSE(bytes.empty());
        writeFileBytes(at("photo.heic"), bytes);
        for (const bool places : {false, true}) {
            std::vector<std::string> arguments = {"--keep-metadata", "-f", "-o", "out.jpg", "photo.heic"};
            if (places)
                arguments.insert(arguments.begin(), "--keep-gps");
            const ProgramRun result = run(arguments);
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            std::string text;
            const std::set<std::string> tags = exiftoolTags(at("out.jpg"), text);
            EXPECT_TRUE(tags.contains("IFD0:Model")) << text;
            EXPECT_TRUE(tags.contains("ExifIFD:DateTimeOriginal")) << text;
            EXPECT_TRUE(tags.contains("XMP-dc:Creator")) << text;
            EXPECT_EQ(tags.contains("GPS:GPSLatitude"), places) << text;
            EXPECT_EQ(tags.contains("XMP-photoshop:City"), places) << text;
            EXPECT_EQ(text.find("drone"), std::string::npos) << text;
        }
    }
}

} // namespace

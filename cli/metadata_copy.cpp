#include "metadata_copy.h"

#include "file_bytes.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// Tags that describe how the source stored its pixels (a TIFF's strips and
// samples, an embedded profile); in the output they would describe nothing
// or something false.
constexpr std::string_view kStorageTags[] = {
    "Exif.Image.ImageWidth",      "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",   "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation", "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel", "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts", "Exif.Image.PlanarConfiguration",
    "Exif.Image.TileWidth",       "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",     "Exif.Image.TileByteCounts",
    "Exif.Image.Predictor",       "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",    "Exif.Image.SubIFDs",
    "Exif.Image.InterColorProfile",
    "Exif.Image.JPEGInterchangeFormat", "Exif.Image.JPEGInterchangeFormatLength",
};

template <typename Data, typename Drop>
void eraseIf(Data& data, Drop drop)
{
    for (auto item = data.begin(); item != data.end();)
        item = drop(*item) ? data.erase(item) : std::next(item);
}

bool isGps(const Exiv2::Exifdatum& datum)
{
    return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
}

bool isGpsXmp(const Exiv2::Xmpdatum& datum)
{
    return datum.key().rfind("Xmp.exif.GPS", 0) == 0;
}

void setIfPresent(Exiv2::ExifData& exif, const char* key, uint32_t value)
{
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
        exif[key] = value;
}

void adaptExif(Exiv2::ExifData& exif, const MetadataCopy& copy)
{
    Exiv2::ExifThumb(exif).erase();
    eraseIf(exif, [&](const Exiv2::Exifdatum& datum) {
        const std::string key = datum.key();
        if (!copy.keepGps && isGps(datum))
            return true;
        return std::find(std::begin(kStorageTags), std::end(kStorageTags), key) != std::end(kStorageTags);
    });
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = uint16_t{1};
    setIfPresent(exif, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(copy.width));
    setIfPresent(exif, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(copy.height));
}

void adaptXmp(Exiv2::XmpData& xmp, const MetadataCopy& copy)
{
    if (!copy.keepGps)
        eraseIf(xmp, isGpsXmp);
    if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
}

// Reads the JPEG file behind `output` into exiv2, lets `edit` change its
// metadata, and writes the file again when `edit` says it changed anything.
// The colour profile and the picture's data stay as they were. False when
// the file could not be written again and is spoilt; a file exiv2 cannot
// read or write is left as it was, with `warning` saying why.
bool rewriteMetadata(int output, std::string& warning, const std::function<bool(Exiv2::Image&)>& edit)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(output, bytes, error)) {
        warning = "metadata not changed: the output cannot be read back: " + error;
        return true;
    }
    try {
        const auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        image->readMetadata();
        if (!edit(*image))
            return true;
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
        bytes.assign(data.pData_, data.pData_ + data.size_);
    } catch (const Exiv2::AnyError& failure) {
        warning = "metadata not changed: " + std::string(failure.what());
        return true;
    }
    if (replaceWholeFile(output, bytes, error))
        return true;
    warning = "cannot write the metadata: " + error;
    return false;
}

} // namespace

void prepareMetadataCopy()
{
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

bool copyMetadata(const std::string& sourcePath, int output, const MetadataCopy& copy,
                  std::string& warning)
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    try {
        const auto source = Exiv2::ImageFactory::open(sourcePath);
        source->readMetadata();
        exif = source->exifData();
        xmp = source->xmpData();
        iptc = source->iptcData();
    } catch (const Exiv2::AnyError& failure) {
        // Formats exiv2 does not know (PCX, Photo CD) carry no metadata it
        // could move.
        if (failure.code() != Exiv2::kerFileContainsUnknownImageType)
            warning = "metadata not kept: " + std::string(failure.what());
        return true;
    }
    if (exif.empty() && xmp.empty() && iptc.empty())
        return true;
    adaptExif(exif, copy);
    adaptXmp(xmp, copy);
    return rewriteMetadata(output, warning, [&](Exiv2::Image& image) {
        image.setExifData(exif);
        image.setXmpData(xmp);
        image.setIptcData(iptc);
        return true;
    });
}

bool dropMetadata(int output, bool keepMetadata, bool keepGps, std::string& warning)
{
    return rewriteMetadata(output, warning, [&](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        Exiv2::XmpData& xmp = image.xmpData();
        const size_t before = exif.count() + xmp.count() + image.iptcData().count() + image.comment().size();
        if (keepMetadata) {
            if (!keepGps) {
                eraseIf(exif, isGps);
                eraseIf(xmp, isGpsXmp);
            }
        } else {
            // The orientation stays: these pixels are still stored as they were.
            eraseIf(exif, [](const Exiv2::Exifdatum& datum) { return datum.key() != "Exif.Image.Orientation"; });
            xmp.clear();
            image.clearIptcData();
            image.clearComment();
        }
        return exif.count() + xmp.count() + image.iptcData().count() + image.comment().size() != before;
    });
}

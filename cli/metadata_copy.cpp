#include "metadata_copy.h"

#include "file_bytes.h"
#include "metadata_allow_list.h"

#include <exiv2/exiv2.hpp>

#include <iterator>

namespace {

// Leaves out of `data` what the allow list does not name.
template <typename Data>
void keepAllowed(Data& data, bool withPlaces)
{
    for (auto item = data.begin(); item != data.end();)
        item = metadataAllowed(item->key(), withPlaces) ? std::next(item) : data.erase(item);
}

void setIfPresent(Exiv2::ExifData& exif, const char* key, uint32_t value)
{
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
        exif[key] = value;
}

void adaptExif(Exiv2::ExifData& exif, const MetadataCopy& copy)
{
    keepAllowed(exif, copy.keepGps);
    if (!copy.upright)
        return;
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = uint16_t{1};
    setIfPresent(exif, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(copy.width));
    setIfPresent(exif, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(copy.height));
}

void adaptXmp(Exiv2::XmpData& xmp, const MetadataCopy& copy)
{
    keepAllowed(xmp, copy.keepGps);
    if (copy.upright && xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
}

// Reads the JPEG file behind `output` into exiv2, gives it `exif`, `xmp`
// and `iptc`, and writes it again. The colour profile and the picture's
// data stay as they were. False, with `error` saying why, when any of it
// could not be written.
bool writeMetadata(int output, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp,
                   const Exiv2::IptcData& iptc, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(output, bytes, error)) {
        error = "cannot write the metadata: the output cannot be read back: " + error;
        return false;
    }
    try {
        const auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        image->readMetadata();
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->setIptcData(iptc);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
        bytes.assign(data.pData_, data.pData_ + data.size_);
    } catch (const Exiv2::AnyError& failure) {
        error = "cannot write the metadata: " + std::string(failure.what());
        return false;
    }
    if (replaceWholeFile(output, bytes, error))
        return true;
    error = "cannot write the metadata: " + error;
    return false;
}

// The Exif and XMP the engine found in a container, read into exiv2's
// lists; false, with `error`, when either cannot be read whole.
bool decodeContainerMetadata(const MetadataCopy& copy, Exiv2::ExifData& exif, Exiv2::XmpData& xmp,
                             std::string& error)
{
    try {
        if (!copy.containerExif.empty())
            Exiv2::ExifParser::decode(exif, copy.containerExif.data(), static_cast<uint32_t>(copy.containerExif.size()));
    } catch (const Exiv2::AnyError& failure) {
        error = "the Exif metadata cannot be read: " + std::string(failure.what());
        return false;
    }
    if (!copy.containerExif.empty() && exif.empty()) {
        error = "the Exif metadata cannot be read";
        return false;
    }
    if (!copy.containerXmp.empty() && Exiv2::XmpParser::decode(xmp, std::string(copy.containerXmp)) != 0) {
        error = "the XMP metadata cannot be read";
        return false;
    }
    return true;
}

} // namespace

void prepareMetadataCopy()
{
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

bool copyMetadata(const std::string& sourcePath, int output, const MetadataCopy& copy,
                  std::string& error)
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    // A container exiv2 cannot read (HEIF, AVIF): what the engine found in it.
    if (!copy.containerExif.empty() || !copy.containerXmp.empty()) {
        if (!decodeContainerMetadata(copy, exif, xmp, error))
            return false;
    } else {
        try {
            const auto source = Exiv2::ImageFactory::open(sourcePath);
            source->readMetadata();
            exif = source->exifData();
            xmp = source->xmpData();
            iptc = source->iptcData();
        } catch (const Exiv2::AnyError& failure) {
            // Formats exiv2 does not know (PCX, Photo CD) carry no metadata.
            if (failure.code() == Exiv2::kerFileContainsUnknownImageType)
                return true;
            error = "the metadata cannot be read: " + std::string(failure.what());
            return false;
        }
    }
    if (exif.empty() && xmp.empty() && iptc.empty())
        return true;
    adaptExif(exif, copy);
    adaptXmp(xmp, copy);
    keepAllowed(iptc, copy.keepGps);
    return writeMetadata(output, exif, xmp, iptc, error);
}

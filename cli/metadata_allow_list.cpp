#include "metadata_allow_list.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Exif tags of the first directory and of the Exif directory; the GPS
// directory is kept whole when places are. Orientation and the pixel
// dimensions are set to describe the output, and exiv2 writes the pointers
// to the directories again as the kept tags need them. Nothing that says
// how a source stored its pixels (a TIFF's strips, its thumbnail) is named:
// in the output it would describe nothing, or something false.
constexpr std::string_view kExif[] = {
    "Exif.Image.ImageDescription", "Exif.Image.Make", "Exif.Image.Model", "Exif.Image.Orientation",
    "Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit",
    "Exif.Image.Software", "Exif.Image.DateTime", "Exif.Image.Artist", "Exif.Image.Copyright",
    "Exif.Image.Rating", "Exif.Image.ExifTag",
    "Exif.Photo.ExposureTime", "Exif.Photo.FNumber", "Exif.Photo.ExposureProgram",
    "Exif.Photo.ISOSpeedRatings", "Exif.Photo.SensitivityType", "Exif.Photo.RecommendedExposureIndex",
    "Exif.Photo.ExifVersion", "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
    "Exif.Photo.OffsetTime", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.OffsetTimeDigitized",
    "Exif.Photo.ShutterSpeedValue", "Exif.Photo.ApertureValue", "Exif.Photo.BrightnessValue",
    "Exif.Photo.ExposureBiasValue", "Exif.Photo.MaxApertureValue", "Exif.Photo.SubjectDistance",
    "Exif.Photo.MeteringMode", "Exif.Photo.LightSource", "Exif.Photo.Flash", "Exif.Photo.FocalLength",
    "Exif.Photo.UserComment", "Exif.Photo.SubSecTime", "Exif.Photo.SubSecTimeOriginal",
    "Exif.Photo.SubSecTimeDigitized", "Exif.Photo.FlashpixVersion", "Exif.Photo.ColorSpace",
    "Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension", "Exif.Photo.ExposureIndex",
    "Exif.Photo.SensingMethod", "Exif.Photo.FileSource", "Exif.Photo.SceneType",
    "Exif.Photo.CustomRendered", "Exif.Photo.ExposureMode", "Exif.Photo.WhiteBalance",
    "Exif.Photo.DigitalZoomRatio", "Exif.Photo.FocalLengthIn35mmFilm", "Exif.Photo.SceneCaptureType",
    "Exif.Photo.GainControl", "Exif.Photo.Contrast", "Exif.Photo.Saturation", "Exif.Photo.Sharpness",
    "Exif.Photo.SubjectDistanceRange", "Exif.Photo.CameraOwnerName", "Exif.Photo.LensSpecification",
    "Exif.Photo.LensMake", "Exif.Photo.LensModel",
};

// XMP namespaces kept whole (as exiv2 names them: iptc is the IPTC Core,
// iptcExt the IPTC Extension), but for the properties below.
constexpr std::string_view kXmpNamespaces[] = {
    "dc", "xmp", "xmpRights", "tiff", "exif", "exifEX", "aux", "photoshop", "iptc", "iptcExt", "lr",
};

// Positions and places in those namespaces ("exif.GPS" stands for every
// exif:GPS… property); the IPTC Extension's locations hold coordinates as
// well as names, and the creator's contact info a postal address.
constexpr std::string_view kXmpPlaces[] = {
    "exif.GPS", "photoshop.City", "photoshop.State", "photoshop.Country", "iptc.Location",
    "iptc.CountryCode", "iptc.CreatorContactInfo", "iptcExt.LocationCreated", "iptcExt.LocationShown",
};

// IPTC datasets. The envelope's character set says how the texts are coded.
constexpr std::string_view kIptc[] = {
    "Iptc.Envelope.CharacterSet", "Iptc.Application2.RecordVersion", "Iptc.Application2.ObjectName",
    "Iptc.Application2.Urgency", "Iptc.Application2.Category", "Iptc.Application2.SuppCategory",
    "Iptc.Application2.Keywords", "Iptc.Application2.SpecialInstructions", "Iptc.Application2.DateCreated",
    "Iptc.Application2.TimeCreated", "Iptc.Application2.DigitizationDate", "Iptc.Application2.DigitizationTime",
    "Iptc.Application2.Program", "Iptc.Application2.ProgramVersion", "Iptc.Application2.Byline",
    "Iptc.Application2.BylineTitle", "Iptc.Application2.Credit", "Iptc.Application2.Source",
    "Iptc.Application2.Copyright", "Iptc.Application2.Caption", "Iptc.Application2.Writer",
    "Iptc.Application2.Headline",
};

// Places, kept only when asked for.
constexpr std::string_view kIptcPlaces[] = {
    "Iptc.Application2.City", "Iptc.Application2.SubLocation", "Iptc.Application2.ProvinceState",
    "Iptc.Application2.CountryCode", "Iptc.Application2.CountryName", "Iptc.Application2.LocationCode",
    "Iptc.Application2.LocationName",
};

template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view entry)
{
    return std::find(std::begin(list), std::end(list), entry) != std::end(list);
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// "Xmp.ns.Property[1]/ns2:Field": the namespace and the property it starts
// with decide; a GPS field anywhere in it is a position.
bool xmpAllowed(std::string_view key, bool withPlaces)
{
    const std::string_view path = key.substr(4);
    const std::string_view property = path.substr(0, path.find_first_of("[/"));
    if (!listed(kXmpNamespaces, property.substr(0, property.find('.'))))
        return false;
    if (withPlaces)
        return true;
    return path.find("GPS") == std::string_view::npos &&
           std::none_of(std::begin(kXmpPlaces), std::end(kXmpPlaces),
                        [&](std::string_view place) { return startsWith(property, place); });
}

} // namespace

bool metadataAllowed(const std::string& key, bool withPlaces)
{
    if (startsWith(key, "Exif."))
        return listed(kExif, key) ||
               (withPlaces && (startsWith(key, "Exif.GPSInfo.") || key == "Exif.Image.GPSTag"));
    if (startsWith(key, "Xmp."))
        return xmpAllowed(key, withPlaces);
    if (startsWith(key, "Iptc."))
        return listed(kIptc, key) || (withPlaces && listed(kIptcPlaces, key));
    return false;
}

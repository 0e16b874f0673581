#include "tiff_reader.h"

#include "pixel_store.h"
#include "reader_target.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <tiffio.h>

namespace {

void discardMessage(const char*, const char*, va_list) {}

// libtiff's handlers are process-wide; they are set once, before the first
// handle is opened, and never changed.
void silenceLibtiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(discardMessage);
        TIFFSetWarningHandler(discardMessage);
    });
}

} // namespace

int TiffReader::open(const char* path, PixelImage& target, ProgressCallback progress)
{
    close();
    silenceLibtiff();
    if (path == nullptr)
        return 0;
    tiff_ = TIFFOpen(path, "r");
    if (tiff_ == nullptr)
        return 0;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_);
    if (width_ == 0 || height_ == 0) {
        close();
        return 0;
    }
    progress_ = progress;
    target_ = &target;
    return 1;
}

int TiffReader::decode()
{
    if (tiff_ == nullptr)
        return 0;
    const bool decoded = readPicture();
    reportLastRow(progress_, height_);
    close();
    return decoded ? 1 : 0;
}

bool TiffReader::readPicture()
{
    PixelImage& target = *target_;
    if (!prepareTarget(target, width_, height_, 24, 0))
        return false;
    const int32_t width = target.width();
    const int32_t height = target.height();

    // With stop-on-error off, libtiff's RGBA reader reports success for a
    // scheme it has no decoder for and leaves the raster undecoded.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        return false;

    // One packed 32-bit value a pixel, in a file-backed block rather than on
    // the heap; a page-aligned mapping suits uint32_t access.
    if (height_ > SIZE_MAX / sizeof(uint32_t) / width_)
        return false;
    PixelStore raster;
    if (!raster.create(size_t{width_} * height_ * sizeof(uint32_t), kPixelStorePrefix))
        return false;
    uint32_t* values = reinterpret_cast<uint32_t*>(raster.data());
    // libtiff flips the rows (and mirrors columns where the file asks for it)
    // so that the raster starts with the top row, whatever the orientation.
    if (TIFFReadRGBAImageOriented(tiff_, width_, height_, values, ORIENTATION_TOPLEFT, 0) == 0)
        return false;

    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = values + static_cast<size_t>(y) * width_;
        uint8_t* out = target.row(y);
        for (int32_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
            out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            out[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
        }
        reportRowProgress(progress_, kProgressDecoding, y, height);
    }
    return true;
}

int TiffReader::close()
{
    if (tiff_ != nullptr)
        TIFFClose(tiff_);
    tiff_ = nullptr;
    progress_ = nullptr;
    target_ = nullptr;
    width_ = 0;
    height_ = 0;
    return 1;
}

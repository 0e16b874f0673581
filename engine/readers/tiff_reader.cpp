#include "tiff_reader.h"

#include "pixel_store.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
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

bool TiffReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    static constexpr uint8_t kSignatures[][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
    return head.size() >= 4 && std::any_of(std::begin(kSignatures), std::end(kSignatures),
                                            [&](const uint8_t* signature) {
                                                return std::memcmp(head.data(), signature, 4) == 0;
                                            });
}

bool TiffReader::readHeader()
{
    silenceLibtiff();
    const int duplicate = fcntl(fileno(file_.get()), F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return false;
    // "m": read the file rather than map it; libtiff would otherwise keep
    // every page of the file it has touched resident next to the picture.
    tiff_ = TIFFFdOpen(duplicate, "", "rm");
    if (tiff_ == nullptr) {
        ::close(duplicate);
        return false;
    }
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_);
    if (width_ == 0 || height_ == 0)
        return failDamaged("the header gives no size");
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    storedBottomUp_ = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                      orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    facts_.format = "TIFF";
    return true;
}

bool TiffReader::readPixels()
{
    if (!prepareTarget(24, 0))
        return false;
    PixelImage& target = *target_;
    const int32_t width = target.width();

    // With stop-on-error off, libtiff's RGBA reader reports success for a
    // scheme it has no decoder for and leaves the raster undecoded.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        return false;

    // libtiff sizes its strip and tile buffers by every sample a pixel
    // stores, though its RGBA reader renders at most four of them: a header
    // claiming thousands of samples would make it take gigabytes of heap for
    // a picture of a few pixels. No layout it renders needs more than eight
    // samples of 16 bits.
    constexpr uint32_t kMostBitsPerPixel = 8 * 16;
    uint16_t samples = 1;
    uint16_t bitsPerSample = 1;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    if (uint32_t{samples} * bitsPerSample > kMostBitsPerPixel)
        return false;

    // The picture is read in bands of whole strips (or tiles), so that only
    // one band of packed RGBA values is held at a time and each band's rows
    // can be encoded while libtiff decodes the next.
    TIFFRGBAImage picture;
    char message[1024];
    if (!TIFFRGBAImageOK(tiff_, message) || !TIFFRGBAImageBegin(&picture, tiff_, 0, message))
        return false;
    picture.req_orientation = ORIENTATION_TOPLEFT;
    const uint32_t band = bandHeight();
    PixelStore scratch;
    bool read = scratch.create(size_t{width_} * band * sizeof(uint32_t), kPixelStorePrefix);
    // A page-aligned mapping suits uint32_t access.
    auto* values = reinterpret_cast<uint32_t*>(scratch.data());
    int32_t rowsDone = 0;
    for (uint32_t first = 0; read && first < height_; first += band) {
        const uint32_t rows = std::min(band, height_ - first);
        picture.row_offset = static_cast<int>(first);
        picture.col_offset = 0;
        // libtiff turns each band the right way up; a bottom-up file's first
        // stored band is the bottom of the picture.
        read = TIFFRGBAImageGet(&picture, values, width_, rows) != 0;
        const uint32_t top = storedBottomUp_ ? height_ - first - rows : first;
        for (uint32_t r = 0; read && r < rows; ++r) {
            const uint32_t* in = values + size_t{r} * width_;
            uint8_t* out = target.row(static_cast<int32_t>(top + r));
            for (int32_t x = 0; x < width; ++x, out += 3) {
                out[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
                out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
                out[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
            }
            rowDone(rowsDone++);
        }
    }
    TIFFRGBAImageEnd(&picture);
    return read;
}

// Whole strips or tiles a band, about 64 rows when they are short; a file
// stored in a few huge strips is read whole, since libtiff would decode such
// a strip from its start again for every band cut out of it.
uint32_t TiffReader::bandHeight() const
{
    constexpr uint32_t kWantedRows = 64;
    constexpr uint32_t kLargestBlockRows = 1024;
    uint32_t blockRows = 0;
    if (TIFFIsTiled(tiff_))
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &blockRows);
    else
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &blockRows);
    if (blockRows == 0 || blockRows > kLargestBlockRows || blockRows >= height_)
        return height_;
    return std::min(height_, blockRows * std::max(1u, kWantedRows / blockRows));
}

void TiffReader::releaseFormat()
{
    if (tiff_ != nullptr)
        TIFFClose(tiff_);
    tiff_ = nullptr;
    storedBottomUp_ = false;
}

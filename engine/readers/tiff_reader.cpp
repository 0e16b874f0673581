#include "readers/tiff_reader.h"

#include "pixel_store.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <tiffio.h>
#include <unistd.h>

namespace {

// No single allocation of libtiff's may exceed this: a few hundred bytes of
// header can otherwise declare strip tables or strips of gigabytes.
constexpr tmsize_t kLargestLibraryAllocation = tmsize_t{256} << 20;

int countError(TIFF*, void* reader, const char*, const char*, va_list)
{
    static_cast<TiffReader*>(reader)->libraryError();
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct OpenOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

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
    libraryErrors_ = 0;
    const std::unique_ptr<TIFFOpenOptions, OpenOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), countError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
    const int duplicate = fcntl(fileno(file_.get()), F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return false;
    // "m": read the file rather than map it; libtiff would otherwise keep
    // every page of the file it has touched resident next to the picture.
    // "O": strip and tile tables are read as they are needed, not whole.
    tiff_ = TIFFFdOpenExt(duplicate, "", "rmO", options.get());
    if (tiff_ == nullptr) {
        ::close(duplicate);
        return false;
    }
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_);
    if (width_ == 0 || height_ == 0)
        return failDamaged("the header gives no size");
    facts_.format = "TIFF";
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation_);
    if (orientation_ < ORIENTATION_TOPLEFT || orientation_ > ORIENTATION_LEFTBOT)
        orientation_ = ORIENTATION_TOPLEFT;
    facts_.orientation = orientation_;
    uint32_t profileLength = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &profileLength, &profile) == 1 && profile != nullptr)
        facts_.iccProfile.assign(static_cast<uint8_t*>(profile),
                                 static_cast<uint8_t*>(profile) + profileLength);
    if (!checkLayout())
        return false;
    // Counting the pages walks every directory; it is done last, and it
    // leaves the first one current again.
    facts_.pages = std::max<int32_t>(1, TIFFNumberOfDirectories(tiff_));
    return TIFFSetDirectory(tiff_, 0) == 1 || failDamaged("the first page cannot be read again");
}

// What the RGBA reader renders, named; the rest refused by name too.
bool TiffReader::checkLayout()
{
    uint16_t samples = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return refuseVariant(std::to_string(bitsPerSample) + "-bit floating-point TIFF");
    // libtiff sizes its strip and tile buffers by every sample a pixel
    // stores, though its RGBA reader renders at most four of them: a header
    // claiming thousands of samples would make it take gigabytes of heap for
    // a picture of a few pixels. No layout it renders needs more than eight
    // samples of 16 bits.
    constexpr uint32_t kMostBitsPerPixel = 8 * 16;
    if (uint32_t{samples} * bitsPerSample > kMostBitsPerPixel)
        return refuseVariant(std::to_string(samples) + " samples of " +
                             std::to_string(bitsPerSample) + " bits a pixel");
    // With stop-on-error off, libtiff's RGBA reader reports success for a
    // scheme it has no decoder for and leaves the raster undecoded.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        return refuseVariant("TIFF compression " + std::to_string(compression));
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff_, message))
        return refuseVariant(message);
    const bool alpha = extraCount > 0 && extraKinds != nullptr &&
                       (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                        extraKinds[0] == EXTRASAMPLE_UNASSALPHA);
    facts_.alpha = alpha;
    facts_.alphaPremultiplied = alpha;
    facts_.gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                  samples - extraCount == 1;
    facts_.variant = std::to_string(bitsPerSample) + "-bit " +
                     (facts_.gray ? "gray" : photometric == PHOTOMETRIC_PALETTE ? "palette"
                                         : photometric == PHOTOMETRIC_SEPARATED ? "CMYK" : "colour") +
                     (alpha ? " with alpha" : "");
    return true;
}

// Strips or tiles that claim bytes beyond the end of the file cannot be
// read; finding that before the picture is allocated keeps a small file
// from claiming a large one.
bool TiffReader::declaredDataFits()
{
    const uint32_t blocks = TIFFNumberOfStrips(tiff_);
    uint64_t declared = 0;
    for (uint32_t block = 0; block < blocks; ++block) {
        int error = 0;
        declared += TIFFGetStrileByteCountWithErr(tiff_, block, &error);
        if (error != 0 || declared > fileSize_)
            return false;
    }
    return true;
}

bool TiffReader::readPixels()
{
    if (!declaredDataFits()) {
        if (!salvage_)
            return failDamaged("the picture data lies beyond the end of the file");
        noteDamage("data ends early");
    }
    const bool gray = facts_.gray && !facts_.alpha;
    const bool alpha = facts_.alpha;
    if (!prepareTarget(gray ? 8 : alpha ? 32 : 24, 0))
        return false;
    PixelImage& target = *target_;
    const int32_t width = target.width();

    // The picture is read in bands of whole strips (or tiles), so that only
    // one band of packed RGBA values is held at a time and each band's rows
    // can be encoded while libtiff decodes the next.
    TIFFRGBAImage picture;
    char message[1024];
    if (!TIFFRGBAImageBegin(&picture, tiff_, 0, message))
        return refuseVariant(message);
    // Asking for the file's own orientation keeps libtiff from flipping
    // anything: rows arrive as stored, and the writer turns the picture.
    picture.req_orientation = orientation_;
    const uint32_t band = bandHeight();
    PixelStore scratch;
    bool read = scratch.create(size_t{width_} * band * sizeof(uint32_t), kPixelStorePrefix);
    // A page-aligned mapping suits uint32_t access.
    auto* values = reinterpret_cast<uint32_t*>(scratch.data());
    const int errorsBefore = libraryErrors_;
    for (uint32_t first = 0; read && first < height_; first += band) {
        const uint32_t rows = std::min(band, height_ - first);
        picture.row_offset = static_cast<int>(first);
        picture.col_offset = 0;
        read = TIFFRGBAImageGet(&picture, values, width_, rows) != 0;
        for (uint32_t r = 0; read && r < rows; ++r) {
            const uint32_t* in = values + size_t{r} * width_;
            uint8_t* out = target.row(static_cast<int32_t>(first + r));
            if (gray) {
                for (int32_t x = 0; x < width; ++x)
                    out[x] = static_cast<uint8_t>(TIFFGetR(in[x]));
            } else if (alpha) {
                for (int32_t x = 0; x < width; ++x, out += 4) {
                    out[0] = static_cast<uint8_t>(TIFFGetA(in[x]));
                    out[1] = static_cast<uint8_t>(TIFFGetR(in[x]));
                    out[2] = static_cast<uint8_t>(TIFFGetG(in[x]));
                    out[3] = static_cast<uint8_t>(TIFFGetB(in[x]));
                }
            } else {
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    out[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
                    out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
                    out[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
                }
            }
            rowDone(static_cast<int32_t>(first + r));
        }
    }
    TIFFRGBAImageEnd(&picture);
    if (read && libraryErrors_ > errorsBefore)
        noteDamage("corrupt data");
    return read || failDamaged("the picture data cannot be read");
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
    orientation_ = ORIENTATION_TOPLEFT;
}

#include "readers/tiff_reader.h"

#include "pixel_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <fcntl.h>
#include <memory>
#include <string>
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

const char* photometricName(uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return "gray";
    case PHOTOMETRIC_RGB:
        return "RGB";
    case PHOTOMETRIC_PALETTE:
        return "palette";
    case PHOTOMETRIC_MASK:
        return "transparency mask";
    case PHOTOMETRIC_SEPARATED:
        return "separated (CMYK)";
    case PHOTOMETRIC_YCBCR:
        return "YCbCr";
    case PHOTOMETRIC_CIELAB:
        return "CIELab";
    case PHOTOMETRIC_ICCLAB:
        return "ICC Lab";
    case PHOTOMETRIC_ITULAB:
        return "ITU Lab";
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        return "LogLuv";
    default:
        return "colour";
    }
}

// ---- CIELab ----------------------------------------------------------------
//
// libtiff renders CIELab through a matrix made for a D65 white, though the
// Lab of TIFF is relative to D50: white comes out (255, 252, 221). The
// conversion is done here instead: Lab to XYZ under D50, then the
// Bradford-adapted matrix from XYZ (D50) to linear sRGB, then sRGB's curve.

constexpr double kD50[3] = {0.96422, 1.0, 0.82521};
constexpr double kXyzD50ToLinearSrgb[3][3] = {
    {3.1338561, -1.6168667, -0.4906146},
    {-0.9787684, 1.9161415, 0.0334540},
    {0.0719453, -0.2289914, 1.4052427},
};
constexpr int kCurveSteps = 4096;

// sRGB's curve sampled on [0, 1] in kCurveSteps steps.
const std::array<uint8_t, kCurveSteps + 1>& srgbCurve()
{
    static const auto curve = [] {
        std::array<uint8_t, kCurveSteps + 1> table{};
        for (int i = 0; i <= kCurveSteps; ++i) {
            const double linear = double(i) / kCurveSteps;
            const double encoded =
                linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
        }
        return table;
    }();
    return curve;
}

double labInverse(double t)
{
    constexpr double kDelta = 6.0 / 29;
    return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29);
}

uint32_t labToPackedRgb(double lightness, double a, double b)
{
    const double fy = (lightness + 16) / 116;
    const double xyz[3] = {kD50[0] * labInverse(fy + a / 500.0), kD50[1] * labInverse(fy),
                           kD50[2] * labInverse(fy - b / 200.0)};
    const auto& curve = srgbCurve();
    uint32_t channels[3];
    for (int c = 0; c < 3; ++c) {
        const double linear = kXyzD50ToLinearSrgb[c][0] * xyz[0] + kXyzD50ToLinearSrgb[c][1] * xyz[1] +
                              kXyzD50ToLinearSrgb[c][2] * xyz[2];
        channels[c] = curve[static_cast<size_t>(std::lround(std::clamp(linear, 0.0, 1.0) * kCurveSteps))];
    }
    return channels[0] | channels[1] << 8 | channels[2] << 16 | 0xFF000000u;
}

// libtiff's "put" routine for contiguous CIELab, as its own but for the
// conversion: `w` x `h` pixels from `samples` into `out`. L* spans 0 to
// 100 over the sample's range; a* and b* are signed, in steps of 1 at 8 bits
// and of 1/256 at 16.
template <typename Sample>
void putCieLab(TIFFRGBAImage* image, uint32_t* out, uint32_t, uint32_t, uint32_t w, uint32_t h,
               int32_t fromSkew, int32_t toSkew, unsigned char* bytes)
{
    using Signed = std::make_signed_t<Sample>;
    constexpr double kLightnessStep = 100.0 / std::numeric_limits<Sample>::max();
    constexpr double kColourStep = sizeof(Sample) == 1 ? 1.0 : 1.0 / 256;
    const int perPixel = image->samplesperpixel;
    const auto* samples = reinterpret_cast<const Sample*>(bytes);
    for (; h > 0; --h) {
        for (uint32_t x = w; x > 0; --x, samples += perPixel)
            *out++ = labToPackedRgb(samples[0] * kLightnessStep, static_cast<Signed>(samples[1]) * kColourStep,
                                    static_cast<Signed>(samples[2]) * kColourStep);
        out += toSkew;
        samples += fromSkew * perPixel;
    }
}

// ---- unsigned integer samples libtiff's RGBA reader refuses -----------------

// Sample i of a row of `bits`-bit samples as libtiff delivers them: 12 bits
// packed from the most significant bit, wider samples in the machine's order.
uint32_t sampleAt(const uint8_t* row, size_t i, uint32_t bits)
{
    switch (bits) {
    case 12: {
        const uint8_t* at = row + i * 3 / 2;
        return i % 2 == 0 ? uint32_t{at[0]} << 4 | at[1] >> 4 : (uint32_t{at[0]} & 0x0F) << 8 | at[1];
    }
    case 16: {
        uint16_t value;
        std::memcpy(&value, row + i * 2, 2);
        return value;
    }
    case 24:
        return uint32_t{row[i * 3]} | uint32_t{row[i * 3 + 1]} << 8 | uint32_t{row[i * 3 + 2]} << 16;
    default: {
        uint32_t value;
        std::memcpy(&value, row + i * 4, 4);
        return value;
    }
    }
}

uint8_t to8Bits(uint32_t sample, uint32_t bits)
{
    const uint64_t largest = (uint64_t{1} << bits) - 1;
    return static_cast<uint8_t>((uint64_t{sample} * 255 + largest / 2) / largest);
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
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inks);
    const std::string name = std::to_string(bitsPerSample) + "-bit " + photometricName(photometric) + " TIFF";
    const int colours = samples - extraCount;
    const bool alpha = extraCount > 0 && extraKinds != nullptr &&
                       (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                        extraKinds[0] == EXTRASAMPLE_UNASSALPHA);
    // Gray, RGB and CMYK of unsigned samples the RGBA reader has no routine
    // for are read here.
    const bool plainColours =
        ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && colours == 1) ||
        (photometric == PHOTOMETRIC_RGB && colours == 3) ||
        (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && colours == 4);
    // Signed samples wider than a byte, which the RGBA reader would take
    // for unsigned ones, are read here too, their range shifted up: the
    // most negative value is black, zero mid-gray, the largest white.
    signedSamples_ = sampleFormat == SAMPLEFORMAT_INT && bitsPerSample > 8;
    rawSamples_ = plainColours && (sampleFormat == SAMPLEFORMAT_UINT || signedSamples_) &&
                  planar == PLANARCONFIG_CONTIG &&
                  (bitsPerSample == 12 || bitsPerSample == 24 || bitsPerSample == 32 ||
                   (bitsPerSample == 16 && (photometric == PHOTOMETRIC_SEPARATED || signedSamples_)));
    if (rawSamples_ && compression == COMPRESSION_JPEG)
        return refuseVariant(std::to_string(bitsPerSample) + "-bit JPEG-compressed TIFF");
    if (signedSamples_ && !rawSamples_)
        return refuseVariant(std::to_string(bitsPerSample) + "-bit signed " + photometricName(photometric) + " TIFF");
    char message[1024] = "";
    if (!rawSamples_ && !TIFFRGBAImageOK(tiff_, message))
        return refuseVariant(planar == PLANARCONFIG_SEPARATE ? name + " in separate planes" : name);
    // libtiff premultiplies unassociated alpha itself; samples read here keep theirs.
    facts_.alpha = alpha;
    facts_.alphaPremultiplied = alpha && (!rawSamples_ || extraKinds[0] == EXTRASAMPLE_ASSOCALPHA);
    facts_.bilevel = bitsPerSample == 1 && colours == 1;
    facts_.gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                  samples - extraCount == 1;
    facts_.variant = std::to_string(bitsPerSample) + (signedSamples_ ? "-bit signed " : "-bit ") +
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
    if (rawSamples_)
        return readRawSamples();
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
        return refuseVariant(facts_.variant + " TIFF");
    if (picture.photometric == PHOTOMETRIC_CIELAB && picture.isContig)
        picture.put.contig = picture.bitspersample == 16 ? putCieLab<uint16_t> : putCieLab<uint8_t>;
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

// Strip by strip, or one row of tiles at a time, into a band of whole rows;
// each sample scaled to 8 bits, CMYK turned into light.
bool TiffReader::readRawSamples()
{
    uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool gray = facts_.gray && !facts_.alpha;
    if (!prepareTarget(gray ? 8 : facts_.alpha ? 32 : 24, 0))
        return false;
    PixelImage& target = *target_;
    const auto rowBytes = static_cast<size_t>(TIFFScanlineSize64(tiff_));
    const bool tiled = TIFFIsTiled(tiff_) != 0;
    uint32_t tileWidth = 0, bandRows = 0;
    if (tiled) {
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &bandRows);
    } else {
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &bandRows);
    }
    bandRows = std::clamp<uint32_t>(bandRows, 1, height_);
    const auto tileBytes = tiled ? static_cast<size_t>(TIFFTileSize64(tiff_)) : 0;
    const auto tileRowBytes = tiled ? static_cast<size_t>(TIFFTileRowSize64(tiff_)) : 0;
    PixelStore band, tile;
    if (rowBytes == 0 || (tiled && (tileWidth == 0 || tileRowBytes == 0)) ||
        !band.create(rowBytes * bandRows, kPixelStorePrefix) ||
        (tiled && !tile.create(tileBytes, kPixelStorePrefix)))
        return failDamaged("the strips or tiles cannot be laid out");

    const int colours = photometric == PHOTOMETRIC_SEPARATED ? 4 : facts_.gray ? 1 : 3;
    const bool inverted = photometric == PHOTOMETRIC_MINISWHITE;
    // Flipped, a two's-complement sample counts up from the most negative.
    const uint32_t signBit = signedSamples_ ? uint32_t{1} << (bits - 1) : 0;
    const int errorsBefore = libraryErrors_;
    for (uint32_t first = 0; first < height_; first += bandRows) {
        const uint32_t rows = std::min(bandRows, height_ - first);
        bool read = true;
        if (!tiled) {
            read = TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, first, 0), band.data(),
                                        static_cast<tmsize_t>(rowBytes * rows)) >= 0;
        } else {
            for (uint32_t x = 0; read && x < width_; x += tileWidth) {
                read = TIFFReadTile(tiff_, tile.data(), x, first, 0, 0) >= 0;
                const size_t start = size_t{x} / tileWidth * tileRowBytes;
                const size_t length = std::min(tileRowBytes, rowBytes - start);
                for (uint32_t r = 0; read && r < rows; ++r)
                    std::memcpy(band.data() + r * rowBytes + start, tile.data() + r * tileRowBytes, length);
            }
        }
        if (!read && !salvage_)
            return failDamaged("corrupt data");
        if (!read)
            noteDamage("corrupt data");
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* in = band.data() + r * rowBytes;
            uint8_t* out = target.row(static_cast<int32_t>(first + r));
            for (uint32_t x = 0; x < width_; ++x) {
                const size_t base = size_t{x} * samples;
                uint8_t level[4];
                for (int c = 0; c < colours; ++c)
                    level[c] = to8Bits(sampleAt(in, base + static_cast<size_t>(c), bits) ^ signBit, bits);
                if (colours == 4) {
                    // Ink takes away light: each of cyan, magenta and yellow
                    // its colour's share, black all three.
                    const unsigned light = 255u - level[3];
                    for (int c = 0; c < 3; ++c)
                        level[c] = static_cast<uint8_t>(((255u - level[c]) * light + 127) / 255);
                } else if (colours == 1) {
                    if (inverted)
                        level[0] = static_cast<uint8_t>(255 - level[0]);
                    level[1] = level[2] = level[0];
                }
                if (gray) {
                    *out++ = level[0];
                    continue;
                }
                if (facts_.alpha)
                    *out++ = to8Bits(sampleAt(in, base + static_cast<size_t>(colours), bits) ^ signBit, bits);
                out = std::copy_n(level, 3, out);
            }
            rowDone(static_cast<int32_t>(first + r));
        }
    }
    if (libraryErrors_ > errorsBefore)
        noteDamage("corrupt data");
    return true;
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
    rawSamples_ = false;
    signedSamples_ = false;
}

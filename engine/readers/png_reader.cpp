#include "png_reader.h"


#include <csetjmp>
#include <cstdio>

namespace {

constexpr double kScreenGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;
constexpr int kLargestPalette = 256;

void discardWarning(png_structp, png_const_charp) {}

} // namespace

void readPngData(png_structp png, png_bytep buffer, png_size_t length)
{
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (length != 0 && std::fread(buffer, length, 1, file) != 1)
        png_error(png, "reading png image error");
}

void discardErrorAndJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

bool PngReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0;
}

bool PngReader::readHeader()
{
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, discardErrorAndJump,
                                  discardWarning);
    if (png_ != nullptr)
        info_ = png_create_info_struct(png_);
    if (info_ == nullptr || !readInfo())
        return false;
    facts_.format = "PNG";
    return true;
}

bool PngReader::readInfo()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_set_read_fn(png_, file_.get(), readPngData);
    png_read_info(png_, info_);
    png_get_IHDR(png_, info_, &width_, &height_, &bitDepth_, &colourType_, &interlaceType_,
                 nullptr, nullptr);
    if (bitDepth_ > 8)
        return refuseVariant("16-bit PNG");
    png_set_packing(png_);
    paletteSize_ = 0;
    if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png_, info_, &colours, &count) == 0 || count < 1)
            return false;
        kind_ = Kind::palette;
        bitsPerPixel_ = 8;
        paletteSize_ = count;
    } else if ((colourType_ & PNG_COLOR_MASK_COLOR) != 0) {
        const bool alpha = (colourType_ & PNG_COLOR_MASK_ALPHA) != 0;
        kind_ = alpha ? Kind::rgba : Kind::rgb;
        bitsPerPixel_ = alpha ? 32 : 24;
    } else {
        kind_ = Kind::gray;
        bitsPerPixel_ = 8;
        if (bitDepth_ < 8)
            png_set_expand_gray_1_2_4_to_8(png_);
        // An 8-bit gray target has room for the gray sample only.
        if ((colourType_ & PNG_COLOR_MASK_ALPHA) != 0)
            png_set_strip_alpha(png_);
    }
    return true;
}

bool PngReader::readPixels()
{
    return readRows();
}

bool PngReader::readRows()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    if (!prepareTarget(bitsPerPixel_, paletteSize_))
        return false;
    PixelImage& target = *target_;
    const int32_t height = target.height();

    if (kind_ == Kind::palette) {
        // The file's own colours: copied before gamma correction is set up.
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png_, info_, &colours, &count);
        if (count != paletteSize_ || count > kLargestPalette)
            return false;
        PaletteEntry* entries = target.palette().entries();
        for (int i = 0; i < count; ++i) {
            entries[i].red = colours[i].red;
            entries[i].green = colours[i].green;
            entries[i].blue = colours[i].blue;
        }
    }

    int intent = 0;
    double fileGamma = kDefaultFileGamma;
    if (png_get_sRGB(png_, info_, &intent) == 0)
        png_get_gAMA(png_, info_, &fileGamma);
    png_set_gamma(png_, kScreenGamma, fileGamma);
    png_set_swap_alpha(png_);
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // Whatever the transforms made of the file, a row must fit the target's.
    if (png_get_rowbytes(png_, info_) != target.rowBytes())
        return false;

    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            png_read_row(png_, target.row(y), nullptr);
            rowDone(y);
        }
    }
    png_read_end(png_, info_);
    return true;
}

void PngReader::releaseFormat()
{
    if (png_ != nullptr)
        png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    png_ = nullptr;
    info_ = nullptr;
    bitDepth_ = 0;
    colourType_ = 0;
    interlaceType_ = PNG_INTERLACE_NONE;
    kind_ = Kind::gray;
    bitsPerPixel_ = 0;
    paletteSize_ = 0;
}

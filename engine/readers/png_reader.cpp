#include "readers/png_reader.h"

#include "readers/png_chunks.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kScreenGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;
constexpr int kLargestPalette = 256;

// libpng 1.6.39 only warns about a chunk longer than its limit and then
// allocates the declared length anyway, up to 2 GB for a few bytes of file
// (an eXIf or iCCP chunk). No allocation libpng makes for a picture within
// its width limit comes near this cap (a row of a million 16-bit RGBA pixels
// is 8 MB), so a larger one is a lie; refused, libpng skips the chunk.
constexpr png_alloc_size_t kLargestLibraryAllocation = png_alloc_size_t{64} << 20;

png_voidp cappedAllocate(png_structp, png_alloc_size_t size)
{
    return size <= kLargestLibraryAllocation ? std::malloc(size) : nullptr;
}

void release(png_structp, png_voidp block)
{
    std::free(block);
}

// The chunks the reader uses besides those libpng needs for the pixels
// (IHDR, PLTE, tRNS, IDAT, IEND). Others are skipped unread: their texts
// are never decompressed and their lengths never allocated.
// The chunk scan reads eXIf, cICP, acTL and the raw Exif profile texts.
constexpr png_byte kChunksUsed[] = "gAMA\0sRGB\0iCCP";

// The file gamma a cICP transfer characteristic means; those of sRGB,
// BT.709 and their kin, and those not named, leave the samples alone.
double fileGammaOfTransfer(uint8_t transfer)
{
    switch (transfer) {
    case 4: // gamma 2.2
        return 1 / 2.2;
    case 5: // gamma 2.8
        return 1 / 2.8;
    case 8: // linear
        return 1.0;
    default:
        return kDefaultFileGamma;
    }
}

// libpng warns and goes on without a chunk it cannot use; of those, only a
// lost colour profile changes the output.
void keepProfileWarning(png_structp png, png_const_charp message)
{
    if (std::strncmp(message, "iCCP", 4) == 0)
        static_cast<PngLibraryNotes*>(png_get_error_ptr(png))->profileWarning = message;
}

} // namespace

void readPngData(png_structp png, png_bytep buffer, png_size_t length)
{
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (length != 0 && std::fread(buffer, length, 1, file) != 1) {
        static_cast<PngLibraryNotes*>(png_get_error_ptr(png))->endedEarly = true;
        png_error(png, "reading png image error");
    }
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
    notes_ = {};
    chunks_ = scanPngChunks(file_.get());
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &notes_, discardErrorAndJump,
                                    keepProfileWarning, nullptr, cappedAllocate, release);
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
    // A tRNS chunk before PLTE is an error to libpng unless its benign
    // errors are warnings; it then drops the chunk, as other decoders built
    // on it do.
    if (chunks_.transparencyBeforePalette)
        png_set_benign_errors(png_, 1);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, kChunksUsed,
                                sizeof kChunksUsed / 5);
    png_read_info(png_, info_);
    png_get_IHDR(png_, info_, &width_, &height_, &bitDepth_, &colourType_, &interlaceType_,
                 nullptr, nullptr);
    if (bitDepth_ == 16)
        png_set_scale_16(png_); // to 8 bits, rounded
    png_set_packing(png_);
    // A tRNS chunk before PLTE is dropped; libpng may still call it valid
    // (that of a colour picture, whose suggested palette came after it).
    const bool keyed = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0 && !chunks_.transparencyBeforePalette;
    const bool gray = (colourType_ & PNG_COLOR_MASK_COLOR) == 0;
    const bool alphaChannel = (colourType_ & PNG_COLOR_MASK_ALPHA) != 0;
    paletteSize_ = 0;
    std::string kind;
    if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png_, info_, &colours, &count) == 0 || count < 1)
            return failDamaged("the palette is missing");
        kind = "palette";
        if (keyed) {
            // Transparent palette entries: expanded to colour with alpha.
            png_set_palette_to_rgb(png_);
            png_set_tRNS_to_alpha(png_);
            kind_ = Kind::rgba;
            bitsPerPixel_ = 32;
        } else {
            kind_ = Kind::palette;
            bitsPerPixel_ = 8;
            paletteSize_ = count;
        }
    } else if (gray && !alphaChannel && !keyed) {
        kind = "gray";
        kind_ = Kind::gray;
        bitsPerPixel_ = 8;
        if (bitDepth_ < 8)
            png_set_expand_gray_1_2_4_to_8(png_);
    } else if (!gray && !alphaChannel && !keyed) {
        kind = "RGB";
        kind_ = Kind::rgb;
        bitsPerPixel_ = 24;
    } else {
        // Alpha, or a colour key that makes one colour transparent: the
        // target holds alpha and colour, gray widened to three equal samples.
        kind = gray ? "gray" : "RGB";
        kind += alphaChannel ? " with alpha" : " with a transparent colour";
        if (gray) {
            if (bitDepth_ < 8)
                png_set_expand_gray_1_2_4_to_8(png_);
            png_set_gray_to_rgb(png_);
        }
        if (keyed)
            png_set_tRNS_to_alpha(png_);
        kind_ = Kind::rgba;
        bitsPerPixel_ = 32;
    }
    facts_.alpha = kind_ == Kind::rgba;
    facts_.gray = gray;
    facts_.bilevel = gray && bitDepth_ == 1 && !alphaChannel;
    facts_.variant = std::to_string(bitDepth_) + "-bit " + kind +
                     (interlaceType_ != PNG_INTERLACE_NONE ? ", interlaced" : "");

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profileLength) != 0 &&
        profile != nullptr)
        facts_.iccProfile.assign(profile, profile + profileLength);
    else if (!notes_.profileWarning.empty())
        noteWarning("colour profile dropped: " + notes_.profileWarning);
    facts_.orientation = chunks_.orientation;
    if (chunks_.transparencyBeforePalette)
        noteWarning("transparency chunk before the palette ignored");
    if (chunks_.frames > 1) {
        facts_.pages = static_cast<int32_t>(std::min<uint32_t>(chunks_.frames, INT32_MAX));
        facts_.variant += ", animated";
    }
    return true;
}

bool PngReader::readPixels()
{
    if (!prepareTarget(bitsPerPixel_, paletteSize_))
        return false;
    rowsRead_ = 0;
    if (readRows())
        return true;
    const char* what = notes_.endedEarly ? "data ends early" : "corrupt data";
    // Rows not reached stay as the target was made: black.
    if (salvage_ && rowsRead_ > 0) {
        noteDamage(what);
        return true;
    }
    return failDamaged(what);
}

bool PngReader::readRows()
{
    if (setjmp(png_jmpbuf(png_)))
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

    png_set_gamma(png_, kScreenGamma, fileGamma());
    png_set_swap_alpha(png_);
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // Whatever the transforms made of the file, a row must fit the target's.
    if (png_get_rowbytes(png_, info_) != target.rowBytes())
        return false;

    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            png_read_row(png_, target.row(y), nullptr);
            ++rowsRead_;
            rowDone(y);
        }
    }
    png_read_end(png_, info_);
    if (chunks_.frames > 1)
        noteWarning("first of " + std::to_string(chunks_.frames) + " frames");
    return true;
}

// The colour descriptions in the order of PNG's third edition: cICP, then
// an ICC profile (carried over to the output, which describes the samples
// as they are), then sRGB, then gAMA. libpng leaves the samples alone when
// the file gamma comes within its threshold of 1 / 2.2.
double PngReader::fileGamma() const
{
    if (chunks_.cicp)
        return fileGammaOfTransfer(chunks_.cicp->transfer);
    int intent = 0;
    if (!facts_.iccProfile.empty() || png_get_sRGB(png_, info_, &intent) != 0)
        return kDefaultFileGamma;
    double gamma = kDefaultFileGamma;
    png_get_gAMA(png_, info_, &gamma);
    return gamma;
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
    chunks_ = PngChunks{};
}

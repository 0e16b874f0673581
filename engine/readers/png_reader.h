// PNG through libpng, every colour type at every depth: 16-bit samples are
// scaled to 8 bits with rounding; gray (1 to 8 bits) becomes 8-bit gray,
// palette files 8-bit indices with the PLTE colours, RGB 24 bits. Alpha,
// and a tRNS colour key or transparent palette entries, give 32-bit ARGB
// (alpha first; gray widened to three equal samples) with the alpha marked
// meaningful. Interlaced files are supported. Gamma is corrected for a 2.2
// screen, except in palette colours, from the first of cICP, iCCP, sRGB and
// gAMA that the file has (only gAMA, and cICP's gamma and linear transfers,
// change samples). The iCCP profile is reported, and the Exif orientation
// of an eXIf chunk anywhere or of a raw Exif profile text. An animated PNG
// gives its default image with a "first of N frames" warning; a tRNS chunk
// before PLTE is dropped with a warning. Decode fails on a libpng error
// (bad CRC, truncated data) unless asked to salvage the rows read before
// it. libpng's messages are dropped, but a dropped profile is warned of.
#pragma once

#include "input/image_reader.h"
#include "readers/png_chunks.h"

#include <cstdint>
#include <png.h>
#include <string>

// What libpng's callbacks learn while it reads; libpng's error pointer.
struct PngLibraryNotes {
    // Set by the read function when the file ends before libpng is done.
    bool endedEarly = false;
    // libpng's words on an iCCP chunk it dropped (too long, malformed).
    std::string profileWarning;
};

// libpng's read function: one fread of `length` bytes from the stream given
// to png_set_read_fn; a short read is a libpng error.
void readPngData(png_structp png, png_bytep buffer, png_size_t length);
// libpng's error function: drops the message and jumps back to the point
// armed on png_jmpbuf by the reader operation that is running.
[[noreturn]] void discardErrorAndJump(png_structp png, png_const_charp message);

class PngReader final : public ImageReader {
public:
    PngReader() = default;
    ~PngReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"PNG", "png", "image/png"}};

    // The eight-byte PNG signature.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    // Each pass of an interlaced file revisits every row; only a plain file
    // has its rows final as they are reported.
    bool rowsFinalInOrder() const override { return interlaceType_ == PNG_INTERLACE_NONE; }

private:
    enum class Kind { gray, palette, rgb, rgba };

    // The steps that call into libpng. Each arms its own jump point, so no
    // object with a destructor lives in a frame that an error jumps over.
    bool readHeader() override;
    bool readInfo();
    bool readPixels() override;
    bool readRows();
    void releaseFormat() override;
    // The gamma the samples are stored with, for libpng to correct.
    double fileGamma() const;

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int bitDepth_ = 0;
    int colourType_ = 0;
    int interlaceType_ = PNG_INTERLACE_NONE;
    Kind kind_ = Kind::gray;
    uint32_t bitsPerPixel_ = 0;
    int32_t paletteSize_ = 0;
    int64_t rowsRead_ = 0;
    PngLibraryNotes notes_;
    PngChunks chunks_;
};

// PNG through libpng: gray (1, 2, 4, 8 bits) and gray with alpha (8 bits,
// alpha dropped) become 8-bit gray, palette files (1 to 8 bits) 8-bit indices
// with the PLTE colours, RGB 24 bits and RGBA 32 bits (alpha first).
// Interlaced files are supported; gamma is corrected for a 2.2 screen from
// the sRGB or gAMA chunk, except in palette colours; tRNS is ignored and
// nothing is composed onto a background. Open refuses 16-bit files and
// anything libpng rejects; decode fails on any libpng error (bad CRC,
// truncated data). libpng's messages are dropped.
#pragma once

#include "pixel_image.h"
#include "progress.h"
#include "reader_io.h"

#include <cstdint>
#include <png.h>

// libpng's read function: one fread of `length` bytes from the stream given
// to png_set_read_fn; a short read is a libpng error.
void readPngData(png_structp png, png_bytep buffer, png_size_t length);
// libpng's error function: drops the message and jumps back to the point
// armed on png_jmpbuf by the reader operation that is running.
[[noreturn]] void discardErrorAndJump(png_structp png, png_const_charp message);

class PngReader {
public:
    PngReader() = default;
    ~PngReader() { close(); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // 1 when libpng reads the header and the file is of a kind listed above;
    // 0 leaves the reader closed.
    int open(const char* path, PixelImage& target, ProgressCallback progress);
    // Fills the target, top row first. Always ends closed.
    int decode();
    // Destroys the libpng state and closes the file. Always 1; repeatable.
    int close();
    // Each pass of an interlaced file revisits every row; only a plain file
    // has its rows final as they are reported.
    bool rowsFinalInOrder() const { return interlaceType_ == PNG_INTERLACE_NONE; }

private:
    enum class Kind { gray, palette, rgb, rgba };

    // The steps that call into libpng. Each arms its own jump point, so no
    // object with a destructor lives in a frame that an error jumps over.
    bool readHeader();
    bool readRows();

    ProgressCallback progress_ = nullptr;
    StdioFile file_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    int bitDepth_ = 0;
    int colourType_ = 0;
    int interlaceType_ = PNG_INTERLACE_NONE;
    Kind kind_ = Kind::gray;
    uint32_t bitsPerPixel_ = 0;
    int32_t paletteSize_ = 0;
    PixelImage* target_ = nullptr;
};

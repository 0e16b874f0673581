// Windows and OS/2 bitmaps: 24 bits per pixel, uncompressed (compression 0,
// or 3 read as plain blue-green-red triples), with the 12-byte core header or
// any Windows info header, rows stored bottom-up or top-down, signature BM or
// BA. Open refuses every other depth, every run-length file and any header
// block too short for the fields it reads; decode fails on truncated pixel
// data.
#pragma once

#include "pixel_image.h"
#include "progress.h"
#include "reader_io.h"

#include <cstdint>

class BmpReader {
public:
    BmpReader() = default;
    ~BmpReader() { close(); }
    BmpReader(const BmpReader&) = delete;
    BmpReader& operator=(const BmpReader&) = delete;

    // 1 when the file is a bitmap this reader decodes; 0 leaves it closed.
    int open(const char* path, PixelImage& target, ProgressCallback progress);
    // Fills the target (24 bits, top row first). Always ends closed.
    int decode();
    // Always 1; repeatable.
    int close();

private:
    // Reads the file header and the fields of the bitmap header; false
    // refuses the file.
    bool readHeaders();
    bool readRows();

    ProgressCallback progress_ = nullptr;
    StdioFile file_;
    PixelImage* target_ = nullptr;
    uint32_t pixelDataOffset_ = 0;
    uint32_t bitCount_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool bottomUp_ = false;
};

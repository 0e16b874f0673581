// Windows and OS/2 bitmaps: 24 bits per pixel, uncompressed (compression 0,
// or 3 read as plain blue-green-red triples), with the 12-byte core header or
// any Windows info header, rows stored bottom-up or top-down, signature BM or
// BA. Open refuses every other depth, every run-length file and any header
// block too short for the fields it reads; decode fails on truncated pixel
// data.
#pragma once

#include "image_reader.h"

#include <cstdint>

// Fills the target with 24 bits, top row first.
class BmpReader final : public ImageReader {
public:
    BmpReader() = default;
    ~BmpReader() override { close(); }

    // The signature BM or BA.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;

private:
    // Reads the file header and the fields of the bitmap header.
    bool readHeader() override;
    bool readPixels() override;

    uint32_t pixelDataOffset_ = 0;
    uint32_t bitCount_ = 0;
    bool bottomUp_ = false;
};

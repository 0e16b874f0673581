// Windows and OS/2 bitmaps, signature BM or BA, with the 12-byte core header
// or any Windows info header (40 bytes up to the 124 of V5), rows stored
// bottom-up or top-down:
// - 1-, 2-, 4- and 8-bit palettes, uncompressed or run-length coded (8 and 4
//   bits). An index beyond the colour table reads as black; the pixels a
//   run-length file skips with a delta, an early end of line or an early end
//   of bitmap keep index 0, as most viewers show them.
// - 16 and 32 bits, plain (5-5-5, and blue-green-red with an unused byte) or
//   with bit fields (compression 3, and 6 with an alpha mask), each channel
//   scaled to 8 bits with rounding. An alpha mask makes the picture
//   transparent where some pixel is not fully opaque, unless alpha is zero
//   everywhere: writers that leave the alpha bits empty mean an opaque picture.
// - 24 bits (compression 3 is read as plain blue-green-red).
// A V5 header's embedded ICC profile is reported. An offset that leaves no
// room for the colour table a depth needs (writers that always give the
// 24-bit offset) is taken to mean the pixels after the table, with a
// warning, and the last row may lack its padding.
// Open refuses by name what it does not read (64-bit pixels, embedded
// JPEG or PNG, OS/2 Huffman and 24-bit run-length coding, other compressions,
// top-down run-length files, run-length files that declare more than 4096
// pixels a byte of data past the first megapixel), and fails on header
// blocks too short for the fields it reads and on bit fields outside the
// pixel or with gaps. Decode fails on truncated pixel data; run-length data
// that ends before the last row keeps what decoded when salvage is asked.
// Bit fields and a colour table go with 16/32 and 1/4/8 bits; other pairs
// of depth and coding are damaged headers.
#pragma once

#include "input/image_reader.h"

#include <array>
#include <cstdint>

// Fills an 8-bit palette target for palette files, 32-bit ARGB when there is
// an alpha mask and 24-bit RGB otherwise, top row first.
class BmpReader final : public ImageReader {
public:
    BmpReader() = default;
    ~BmpReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"BMP", "bmp dib", "image/bmp image/x-bmp"}};

    // The signature BM or BA.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    // Run-length rows come bottom row first, and whether an alpha mask means
    // anything is known only once every pixel is read.
    bool rowsFinalInOrder() const override { return !runLength_ && masks_[3] == 0; }

private:
    // Reads the file header, the fields of the bitmap header, the bit
    // fields and the colour table.
    bool readHeader() override;
    bool readPixels() override;

    // Refuses codings and depths that are not read, and those that do not
    // go together; sets runLength_.
    bool acceptCoding(uint32_t compression, uint32_t headerSize);
    // Sets masks_ from the bit fields, or the defaults of the depth.
    bool readMasks(const uint8_t* block, uint32_t blockLength, uint32_t headerSize,
                   uint32_t compression);
    bool readColourTable(uint64_t start, uint32_t entryLength, uint32_t declaredCount);
    void readProfile(uint32_t offset, uint32_t length);
    uint64_t pixelBytesPerRow() const;
    uint64_t storedDataLength() const;
    std::string variantName() const;
    bool readStoredRows();
    bool readRunLengthRows();
    void copyColourTable();

    uint32_t pixelDataOffset_ = 0;
    uint32_t bitCount_ = 0;
    bool bottomUp_ = false;
    bool runLength_ = false;
    // Red, green, blue and alpha masks of 16- and 32-bit pixels.
    std::array<uint32_t, 4> masks_{};
    // The colour table as red, green, blue; black past what the file holds.
    std::array<std::array<uint8_t, 3>, 256> colours_{};
};

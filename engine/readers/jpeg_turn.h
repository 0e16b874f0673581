// Turning a JPEG upright in its coefficients instead of its pixels.
//
// A photograph stored sideways would otherwise be decoded whole before its
// first upright row exists, and then gathered across. Its 8x8 blocks can be
// turned instead: a block read in another order is the same block with its
// coefficients transposed, and a mirrored block the same block with its odd
// frequencies negated. libjpeg reads the stored coefficients
// (jpeg_read_coefficients), and a second decompressor decodes the turned
// picture from a header made for it, taking its blocks straight from the
// stored ones instead of from entropy-coded data, so decoding and encoding
// overlap again and nothing is coded twice.
//
// Blocks past the picture's edge (the partial blocks and those that fill the
// last MCU) stay where the turn puts them: where that is the top or the left
// of the turned picture, those rows and columns are decoded and dropped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

class JpegTurn {
public:
    // Whether the picture whose header `source` has read can be turned by
    // Exif `orientation` (2 to 8) this way: one gray or three colour
    // components. Remembers the plan.
    bool plan(const jpeg_decompress_struct& source, int orientation);
    // Whether a decode at eighths/8 of the size drops whole pixels only.
    bool exactAt(unsigned eighths) const;
    // Whether the sides swap.
    bool transposes() const { return transpose_; }

    // After jpeg_read_coefficients on `source`: the header of the turned
    // picture, for a second decompressor to read (no entropy-coded data).
    std::vector<uint8_t> turnedHeader(const jpeg_decompress_struct& source,
                                      jvirt_barray_ptr* coefficients);
    // After jpeg_start_decompress on that second decompressor: its blocks
    // come from the stored coefficients from now on. Uses its client_data;
    // this object and `source` must outlive the decode.
    void supplyBlocks(j_decompress_ptr turned);

    // Rows and columns at the top and left of the turned picture, at
    // eighths/8 of the size, that lie outside the picture.
    uint32_t leadingColumns(unsigned eighths) const { return leadX_ * eighths / 8; }
    uint32_t leadingRows(unsigned eighths) const { return leadY_ * eighths / 8; }

private:
    struct Component {
        std::vector<JBLOCKROW> rows; // every block row holding picture
        uint32_t gridWidth = 0;      // blocks, whole MCUs
        uint32_t gridHeight = 0;
        uint32_t width = 0;          // blocks holding picture
        uint32_t height = 0;
        uint32_t turnedGridWidth = 0; // blocks across the turned picture
        int horizontal = 1;          // sampling factors as stored
        int vertical = 1;
    };

    static boolean turnedMcu(j_decompress_ptr turned, JBLOCKROW* blocks);
    const JCOEF* storedBlock(const Component& component, uint32_t column, uint32_t row) const;
    void turnBlock(const Component& component, uint32_t column, uint32_t row, JCOEF* out) const;

    bool transpose_ = false;
    bool flipX_ = false; // the stored columns are read from the right
    bool flipY_ = false; // the stored rows are read from the bottom
    uint32_t leadX_ = 0;
    uint32_t leadY_ = 0;
    uint32_t turnedWidth_ = 0; // as declared in the turned header, lead included
    uint32_t turnedHeight_ = 0;
    std::vector<Component> components_;
    // For each turned coefficient (natural order): the stored one it comes
    // from, and -1 where its sign flips (0 elsewhere).
    std::array<uint8_t, 64> from_{};
    alignas(16) std::array<int16_t, 64> negate_{};
    uint64_t mcu_ = 0;
};

#include "readers/jpeg_turn.h"

#include "output/jpeg_markers.h"

// The block supply replaces the entropy decoder's method, declared here.
#include <jpegint.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Coefficient positions in the order DQT lists them (zig-zag).
constexpr uint8_t kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr JDIMENSION kSmallestSide = 16;

uint32_t roundUp(uint32_t value, uint32_t step)
{
    return (value + step - 1) / step * step;
}

#ifdef __SSE2__
// Eight rows of eight coefficients become eight columns.
void transpose8x8(__m128i* lines)
{
    const __m128i a0 = _mm_unpacklo_epi16(lines[0], lines[1]);
    const __m128i a1 = _mm_unpackhi_epi16(lines[0], lines[1]);
    const __m128i a2 = _mm_unpacklo_epi16(lines[2], lines[3]);
    const __m128i a3 = _mm_unpackhi_epi16(lines[2], lines[3]);
    const __m128i a4 = _mm_unpacklo_epi16(lines[4], lines[5]);
    const __m128i a5 = _mm_unpackhi_epi16(lines[4], lines[5]);
    const __m128i a6 = _mm_unpacklo_epi16(lines[6], lines[7]);
    const __m128i a7 = _mm_unpackhi_epi16(lines[6], lines[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    lines[0] = _mm_unpacklo_epi64(b0, b4);
    lines[1] = _mm_unpackhi_epi64(b0, b4);
    lines[2] = _mm_unpacklo_epi64(b1, b5);
    lines[3] = _mm_unpackhi_epi64(b1, b5);
    lines[4] = _mm_unpacklo_epi64(b2, b6);
    lines[5] = _mm_unpackhi_epi64(b2, b6);
    lines[6] = _mm_unpacklo_epi64(b3, b7);
    lines[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif

} // namespace

bool JpegTurn::plan(const jpeg_decompress_struct& source, int orientation)
{
    const int count = source.num_components;
    if (orientation < 2 || orientation > 8 || (count != 1 && count != 3))
        return false;
    // libjpeg fills in the colour of pictures a few pixels across by
    // repeating it, not by its smooth filter, so those would not turn the
    // same way; pictures this small cost nothing to turn in their pixels.
    if (source.image_width < kSmallestSide || source.image_height < kSmallestSide)
        return false;
    // Sampling factors that do not divide the largest are left to the
    // pixel path: their block grids do not line up.
    for (int c = 0; c < count && count > 1; ++c)
        if (source.max_h_samp_factor % source.comp_info[c].h_samp_factor != 0 ||
            source.max_v_samp_factor % source.comp_info[c].v_samp_factor != 0)
            return false;
    // Output pixel (x, y) is stored pixel (x, y) read with the sides swapped
    // (5 to 8) and from the right or the bottom, as the orientation says.
    static constexpr bool kTranspose[9] = {false, false, false, false, false, true, true, true, true};
    static constexpr bool kFlipX[9] = {false, false, true, true, false, false, false, true, true};
    static constexpr bool kFlipY[9] = {false, false, false, true, true, false, true, true, false};
    transpose_ = kTranspose[orientation];
    flipX_ = kFlipX[orientation];
    flipY_ = kFlipY[orientation];

    // A single component is coded block by block, whatever its sampling
    // factors say; several are coded in whole MCUs.
    const int maxH = count == 1 ? 1 : source.max_h_samp_factor;
    const int maxV = count == 1 ? 1 : source.max_v_samp_factor;
    const uint32_t paddedWidth = roundUp(source.image_width, 8u * static_cast<uint32_t>(maxH));
    const uint32_t paddedHeight = roundUp(source.image_height, 8u * static_cast<uint32_t>(maxV));
    components_.assign(static_cast<size_t>(count), Component{});
    for (int c = 0; c < count; ++c) {
        const jpeg_component_info& stored = source.comp_info[c];
        Component& component = components_[static_cast<size_t>(c)];
        component.horizontal = count == 1 ? 1 : stored.h_samp_factor;
        component.vertical = count == 1 ? 1 : stored.v_samp_factor;
        component.gridWidth = paddedWidth / 8 * static_cast<uint32_t>(component.horizontal) /
                              static_cast<uint32_t>(maxH);
        component.gridHeight = paddedHeight / 8 * static_cast<uint32_t>(component.vertical) /
                               static_cast<uint32_t>(maxV);
        component.width = stored.width_in_blocks;
        component.turnedGridWidth = transpose_ ? component.gridHeight : component.gridWidth;
        component.height = stored.height_in_blocks;
    }

    // The stored picture's right and bottom margins go wherever the turn
    // takes them; those that land at the turned top or left lead.
    const uint32_t marginX = paddedWidth - source.image_width;
    const uint32_t marginY = paddedHeight - source.image_height;
    leadX_ = transpose_ ? (flipY_ ? marginY : 0) : (flipX_ ? marginX : 0);
    leadY_ = transpose_ ? (flipX_ ? marginX : 0) : (flipY_ ? marginY : 0);
    turnedWidth_ = leadX_ + (transpose_ ? source.image_height : source.image_width);
    turnedHeight_ = leadY_ + (transpose_ ? source.image_width : source.image_height);
    if (turnedWidth_ > JPEG_MAX_DIMENSION || turnedHeight_ > JPEG_MAX_DIMENSION)
        return false;

    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            // Turned frequency (v, u) is stored frequency (vs, us).
            const int vs = transpose_ ? u : v;
            const int us = transpose_ ? v : u;
            from_[static_cast<size_t>(v * 8 + u)] = static_cast<uint8_t>(vs * 8 + us);
            negate_[static_cast<size_t>(v * 8 + u)] =
                (flipX_ && (us & 1)) != (flipY_ && (vs & 1)) ? int16_t{-1} : int16_t{0};
        }
    }
    return true;
}

bool JpegTurn::exactAt(unsigned eighths) const
{
    return leadX_ * eighths % 8 == 0 && leadY_ * eighths % 8 == 0;
}

std::vector<uint8_t> JpegTurn::turnedHeader(const jpeg_decompress_struct& source,
                                            jvirt_barray_ptr* coefficients)
{
    auto* info = reinterpret_cast<j_common_ptr>(const_cast<jpeg_decompress_struct*>(&source));
    for (size_t c = 0; c < components_.size(); ++c) {
        Component& component = components_[c];
        // The arrays are whole in memory after jpeg_read_coefficients; each
        // access hands out a pointer into them.
        component.rows.resize(component.height);
        for (uint32_t row = 0; row < component.height; ++row)
            component.rows[row] =
                source.mem->access_virt_barray(info, coefficients[c], row, 1, FALSE)[0];
    }

    const auto count = static_cast<uint32_t>(components_.size());
    std::vector<uint8_t> header{0xFF, 0xD8};
    // One quantisation table a component, the one its blocks were coded
    // with, transposed with them.
    // A component that no scan reached (the data ended first) has no table
    // and only zero coefficients: any table decodes those to mid-gray, as
    // libjpeg shows such a component.
    JQUANT_TBL unreached{};
    std::fill(std::begin(unreached.quantval), std::end(unreached.quantval), UINT16{1});
    for (uint32_t c = 0; c < count; ++c) {
        const JQUANT_TBL* latched = source.comp_info[c].quant_table;
        const JQUANT_TBL& table = latched != nullptr ? *latched : unreached;
        const bool wide = std::any_of(std::begin(table.quantval), std::end(table.quantval),
                                      [](UINT16 value) { return value > 255; });
        putMarker(header, 0xDB, 2 + 1 + (wide ? 128 : 64));
        header.push_back(static_cast<uint8_t>((wide ? 0x10 : 0x00) | c));
        for (uint8_t position : kZigZag) {
            const UINT16 value = table.quantval[from_[position]];
            if (wide)
                header.push_back(static_cast<uint8_t>(value >> 8));
            header.push_back(static_cast<uint8_t>(value));
        }
    }
    putMarker(header, 0xC0, 8 + 3 * count);
    header.push_back(8);
    putWord(header, turnedHeight_);
    putWord(header, turnedWidth_);
    header.push_back(static_cast<uint8_t>(count));
    for (uint32_t c = 0; c < count; ++c) {
        const Component& component = components_[c];
        const int h = transpose_ ? component.vertical : component.horizontal;
        const int v = transpose_ ? component.horizontal : component.vertical;
        header.push_back(static_cast<uint8_t>(c + 1));
        header.push_back(static_cast<uint8_t>(h << 4 | v));
        header.push_back(static_cast<uint8_t>(c));
    }
    // No Huffman tables: libjpeg sets its standard ones, which nothing reads.
    putMarker(header, 0xDA, 6 + 2 * count);
    header.push_back(static_cast<uint8_t>(count));
    for (uint32_t c = 0; c < count; ++c) {
        header.push_back(static_cast<uint8_t>(c + 1));
        header.push_back(0x00);
    }
    header.insert(header.end(), {0, 63, 0, 0xFF, 0xD9});
    return header;
}

void JpegTurn::supplyBlocks(j_decompress_ptr turned)
{
    mcu_ = 0;
    turned->client_data = this;
    turned->entropy->decode_mcu = turnedMcu;
}

const JCOEF* JpegTurn::storedBlock(const Component& component, uint32_t column, uint32_t row) const
{
    uint32_t storedColumn = transpose_ ? row : column;
    uint32_t storedRow = transpose_ ? column : row;
    if (flipX_)
        storedColumn = component.gridWidth - 1 - storedColumn;
    if (flipY_)
        storedRow = component.gridHeight - 1 - storedRow;
    // Blocks that only fill the last MCU were never coded by a scan of one
    // component: the nearest coded block stands in for them.
    storedColumn = std::min(storedColumn, component.width - 1);
    storedRow = std::min(storedRow, component.height - 1);
    return component.rows[storedRow][storedColumn];
}

void JpegTurn::turnBlock(const Component& component, uint32_t column, uint32_t row, JCOEF* out) const
{
    // A turned picture is read across its stored rows, a block from each:
    // the blocks a few MCUs on are fetched while this one is turned.
    constexpr uint32_t kBlocksAhead = 8;
    if (column + kBlocksAhead < component.turnedGridWidth) {
        const JCOEF* ahead = storedBlock(component, column + kBlocksAhead, row);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 32);
    }
    const JCOEF* in = storedBlock(component, column, row);
#ifdef __SSE2__
    __m128i lines[8];
    for (int k = 0; k < 8; ++k)
        lines[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k));
    if (transpose_)
        transpose8x8(lines);
    for (int k = 0; k < 8; ++k) {
        // Negated where the mask is all ones: (x ^ m) - m.
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(&negate_[8 * k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k),
                         _mm_sub_epi16(_mm_xor_si128(lines[k], mask), mask));
    }
#else
    for (size_t k = 0; k < 64; ++k) {
        const JCOEF value = in[from_[k]];
        out[k] = static_cast<JCOEF>(negate_[k] != 0 ? -value : value);
    }
#endif
}

// The entropy decoder's method, for the turned picture: MCUs are asked for in
// order, left to right, top to bottom, each its blocks component by component.
boolean JpegTurn::turnedMcu(j_decompress_ptr turned, JBLOCKROW* blocks)
{
    auto& turn = *static_cast<JpegTurn*>(turned->client_data);
    const uint64_t mcu = turn.mcu_++;
    const auto mcuRow = static_cast<uint32_t>(mcu / turned->MCUs_per_row);
    const auto mcuColumn = static_cast<uint32_t>(mcu % turned->MCUs_per_row);
    int block = 0;
    for (int i = 0; i < turned->comps_in_scan; ++i) {
        const jpeg_component_info& component = *turned->cur_comp_info[i];
        const Component& stored = turn.components_[static_cast<size_t>(component.component_index)];
        for (int y = 0; y < component.MCU_height; ++y)
            for (int x = 0; x < component.MCU_width; ++x)
                turn.turnBlock(stored, mcuColumn * static_cast<uint32_t>(component.MCU_width) + static_cast<uint32_t>(x),
                               mcuRow * static_cast<uint32_t>(component.MCU_height) + static_cast<uint32_t>(y),
                               blocks[block++][0]);
    }
    return TRUE;
}

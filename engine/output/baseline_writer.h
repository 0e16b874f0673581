// Writes the default encoder's blocks as a baseline JPEG file: the
// markers libjpeg writes (JFIF, the colour profile, tables, frame, scan)
// and one interleaved scan entropy-coded with the given Huffman tables.
#pragma once

#include "output/chroma_subsampling.h"
#include "output/coded_blocks.h"
#include "output/huffman_table.h"
#include "output/perceptual_tables.h"

#include <array>
#include <cstdint>
#include <vector>

struct BaselineFrame {
    int32_t width;
    int32_t height;
    SamplingFactors luma; // chroma is 1 x 1
    std::array<QuantTable, 3> steps;
};

// Blocks in scan order: MCU after MCU, each component's blocks of the MCU
// in rows. Blocks an MCU has beyond the component's (at the right and
// bottom edges) are padding, coded as the previous block's DC and no AC,
// as libjpeg codes them.
template <typename Visit>
void forEachBlockInScanOrder(const CodedBlocks& blocks, SamplingFactors luma, Visit&& visit)
{
    const int components = blocks.components();
    const bool interleaved = components > 1;
    const int32_t mcusAcross = interleaved ? (blocks.blocksAcross(0) + luma.across - 1) / luma.across
                                           : blocks.blocksAcross(0);
    const int32_t mcusDown = interleaved ? (blocks.blocksDown(0) + luma.down - 1) / luma.down
                                         : blocks.blocksDown(0);
    for (int32_t my = 0; my < mcusDown; ++my)
        for (int32_t mx = 0; mx < mcusAcross; ++mx)
            for (int c = 0; c < components; ++c) {
                const int across = c == 0 && interleaved ? luma.across : 1;
                const int down = c == 0 && interleaved ? luma.down : 1;
                for (int v = 0; v < down; ++v)
                    for (int h = 0; h < across; ++h) {
                        const int32_t row = my * down + v;
                        const int32_t column = mx * across + h;
                        const bool real = row < blocks.blocksDown(c) && column < blocks.blocksAcross(c);
                        visit(c, row, column, real);
                    }
            }
}

// Counts the DC difference symbols of every block in scan order: luma's
// into dc[0], chroma's into dc[1].
void countDcSymbols(const CodedBlocks& blocks, SamplingFactors luma, std::array<SymbolCounts, 2>& dc);

// The whole file; `iccProfile` is written when given and not empty.
std::vector<uint8_t> writeBaseline(const BaselineFrame& frame, const CodedBlocks& blocks,
                                   const HuffmanTables& tables, const std::vector<uint8_t>* iccProfile);

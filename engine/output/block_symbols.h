// How baseline JPEG codes a block's AC levels: in zig-zag order, as
// (run of zeros, size) symbols with `size` extra bits, a ZRL symbol for
// each 16 zeros that no level ends, and EOB after the last nonzero level.
#pragma once

#include "output/huffman_lengths.h"

#include <array>
#include <cstdint>

// Zig-zag position -> natural (row-major) index.
extern const std::array<uint8_t, 64> kZigZag;

inline constexpr int kEndOfBlock = 0x00;
inline constexpr int kZeroRun16 = 0xF0;
inline constexpr int kLargestAcLevel = 1023;

// Bits of a level's magnitude: its size category.
inline int sizeCategory(int magnitude)
{
    return magnitude == 0 ? 0 : 32 - __builtin_clz(static_cast<unsigned>(magnitude));
}

// Counts of 1 for every symbol a block can use, so that each has a code
// and a finite price before any block has been counted.
void seedAcSymbols(SymbolCounts& counts);

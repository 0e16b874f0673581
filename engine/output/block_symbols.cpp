/*
 * Holds the zigzag order, which maps each scan position to its row-major index, and seeds AC
 * symbol counts.
 */
#include "output/block_symbols.h"

const std::array<uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The seed gives end-of-block, the zero run and every run/size pair up to size 10 one count each,
// so none of them stays at zero.
void seedAcSymbols(SymbolCounts& counts)
{
    counts[kEndOfBlock] += 1;
    counts[kZeroRun16] += 1;
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            counts[(run << 4) | size] += 1;
}

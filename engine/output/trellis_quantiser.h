// Rate-distortion quantisation of one block: for every AC coefficient the
// level (zero, the rounded one, or the largest of a smaller size category)
// that minimises bits + weight x squared error over the whole block, the
// bits counted with the run/size codes the block will be written with. A
// level that costs more bits than its error is worth is dropped, and runs
// of zeros lengthened where that pays.
#pragma once

#include "output/huffman_lengths.h"
#include "output/perceptual_tables.h"
#include "output/sample_kernels.h"

#include <array>
#include <cstdint>

// A table's steps as the quantiser divides by them: reciprocals, the AC
// ones in zig-zag order, the order the trellis walks.
struct QuantSteps {
    QuantSteps(const QuantTable& table);
    float inverseDc;
    std::array<float, 64> inverseZigZag; // [0] unused
};

// What each AC symbol costs with a set of codes: its code and its extra
// bits. A symbol without a code costs infinitely much.
struct AcPrices {
    AcPrices(const CodeLengths& lengths);
    std::array<float, 256> symbolBits;
    float endOfBlock;
    float zeroRun16;
};

// The weight of a block's squared error, in bits per squared quantiser
// step: high in flat blocks, where every error shows, and lower as the
// block's own texture grows and masks it. It is kWeight / (kMaskingFloor +
// mean squared AC coefficient): a flat block's squared error of one step
// costs about 19 bits, and a block whose AC coefficients have an RMS of 45
// (busy texture) half that. These are MozJPEG's published defaults, carried
// over to orthonormal coefficients and errors counted in quantiser steps.
VELMORA_KERNEL
float distortionWeight(const float coefficients[64])
{
    constexpr float kWeight = 27554.f;     // 2^14.75
    constexpr float kMaskingFloor = 1448.f; // 2^10.5
    // Eight sums, one a column, added in a fixed order: vectorised, and the
    // same on every processor.
    float sums[8] = {};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sums[x] += coefficients[8 * y + x] * coefficients[8 * y + x];
    float energy = -coefficients[0] * coefficients[0];
    for (float sum : sums)
        energy += sum;
    return kWeight / (kMaskingFloor + energy / 63);
}

// `coefficients` (orthonormal, natural order) quantised with `steps`; the
// DC level is rounded.
void trellisLevels(const float coefficients[64], const QuantSteps& steps, const AcPrices& prices,
                   float weight, int16_t levels[64]);

// Rate-distortion quantisation of one block: for every AC coefficient the
// level (zero, the rounded one, or the largest of a smaller size category)
// that minimises bits + weight x squared error over the whole block, the
// bits counted with the run/size codes the block will be written with. A
// level that costs more bits than its error is worth is dropped, and runs
// of zeros lengthened where that pays.
#pragma once

#include "output/huffman_lengths.h"
#include "output/perceptual_tables.h"

#include <array>
#include <cstdint>

// A table's steps as the quantiser divides by them: reciprocals, the AC
// ones in zig-zag order, the order the trellis walks.
struct QuantSteps {
    explicit QuantSteps(const QuantTable& table);
    float inverseDc;
    std::array<float, 64> inverseZigZag; // [0] unused
};

// What each AC symbol costs with a set of codes: its code and its extra
// bits. A symbol without a code costs infinitely much.
struct AcPrices {
    explicit AcPrices(const CodeLengths& lengths);
    std::array<float, 256> symbolBits;
    float endOfBlock;
    float zeroRun16;
};

// The weight of a block's squared error, in bits per squared quantiser
// step: high in flat blocks, where every error shows, and lower as the
// block's own texture grows and masks it.
float distortionWeight(const float coefficients[64]);

// Plain rounding of every coefficient to its step.
void roundLevels(const float coefficients[64], const QuantSteps& steps, int16_t levels[64]);

// `coefficients` (orthonormal, natural order) quantised with `steps`; the
// DC level is rounded.
void trellisLevels(const float coefficients[64], const QuantSteps& steps, const AcPrices& prices,
                   float weight, int16_t levels[64]);

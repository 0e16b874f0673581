// Rate-distortion quantisation of one block: for every AC coefficient the
// level (zero, the rounded one, or the largest of a smaller size category)
// that minimises bits + weight x squared error over the whole block, the
// bits counted with the run/size codes the block will be written with. A
// level that costs more bits than its error is worth is dropped, and runs
// of zeros lengthened where that pays.
#pragma once

#include "output/huffman_lengths.h"
#include "output/perceptual_tables.h"

#include <cstdint>

// The weight of a block's squared error, in bits per squared quantiser
// step: high in flat blocks, where every error shows, and lower as the
// block's own texture grows and masks it.
float distortionWeight(const float coefficients[64]);

// Plain rounding of every coefficient to its step.
void roundLevels(const float coefficients[64], const QuantTable& steps, int16_t levels[64]);

// `coefficients` (orthonormal, natural order) quantised with `steps`; the
// DC level is rounded. `acLengths` must give every run/size symbol a code.
void trellisLevels(const float coefficients[64], const QuantTable& steps, const CodeLengths& acLengths,
                   float weight, int16_t levels[64]);

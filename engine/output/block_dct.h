// The forward DCT of one 8 x 8 block, in floating point and orthonormal:
// a coefficient divided by its quantisation step is the level libjpeg
// would store, before rounding. The unrounded value is what the trellis
// weighs its choices against.
#pragma once

// `samples` row by row, already shifted to -128..127 (or beyond, after
// deringing); `coefficients` in natural (row-major) order.
void forwardDct(const float samples[64], float coefficients[64]);

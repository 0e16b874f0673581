// The forward DCT of one 8 x 8 block, in floating point and orthonormal:
// a coefficient divided by its quantisation step is the level libjpeg
// would store, before rounding. The unrounded value is what the trellis
// weighs its choices against.
//
// Down the columns it is the Arai-Agui-Nakajima factorisation (5
// multiplications for eight points) working on whole rows at once; across
// the rows, a product with the orthonormal basis, each row's AAN scale
// folded into one multiplication at the end. Both halves work on eight
// samples at a time, so that no transposition is needed, and the kernel is
// inlined into callers compiled for wider vectors.
#pragma once

#include "output/sample_kernels.h"

#include <cmath>
#include <cstring>

namespace block_dct {

typedef float Row __attribute__((vector_size(32)));

// basis[n][k] = c(k) cos((2n + 1) k pi / 16), c(0) = sqrt(1/8), else 1/2:
// the coefficients sample n contributes to, as a row.
struct Basis {
    Row bySample[8];
    // 1 / (sqrt(8) s(k)), s(0) = 1, s(k) = sqrt(2) cos(k pi / 16): what
    // undoes the AAN scale of vertical frequency k.
    float unscale[8];
    Basis()
    {
        for (int n = 0; n < 8; ++n)
            for (int k = 0; k < 8; ++k)
                bySample[n][k] = static_cast<float>((k == 0 ? std::sqrt(0.125) : 0.5) *
                                                    std::cos((2 * n + 1) * k * M_PI / 16));
        for (int k = 0; k < 8; ++k)
            unscale[k] = static_cast<float>(
                1.0 / (std::sqrt(8.0) * (k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16))));
    }
};
inline const Basis kBasis;

} // namespace block_dct

// `samples` row by row, already shifted to -128..127 (or beyond, after
// deringing); `coefficients` in natural (row-major) order.
VELMORA_KERNEL
void forwardDct(const float samples[64], float coefficients[64])
{
    using block_dct::Row;
    Row d[8];
    std::memcpy(d, samples, sizeof d);

    // Down the columns: AAN, eight columns at a time.
    const Row t0 = d[0] + d[7], t7 = d[0] - d[7];
    const Row t1 = d[1] + d[6], t6 = d[1] - d[6];
    const Row t2 = d[2] + d[5], t5 = d[2] - d[5];
    const Row t3 = d[3] + d[4], t4 = d[3] - d[4];

    const Row e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    Row v[8];
    v[0] = e10 + e11;
    v[4] = e10 - e11;
    const Row z1 = (e12 + e13) * 0.707106781f;
    v[2] = e13 + z1;
    v[6] = e13 - z1;

    const Row o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const Row z5 = (o10 - o12) * 0.382683433f;
    const Row z2 = o10 * 0.541196100f + z5;
    const Row z4 = o12 * 1.306562965f + z5;
    const Row z3 = o11 * 0.707106781f;
    const Row z11 = t7 + z3, z13 = t7 - z3;
    v[5] = z13 + z2;
    v[3] = z13 - z2;
    v[1] = z11 + z4;
    v[7] = z11 - z4;

    // Across each row: the sum of every sample's basis row, weighted.
    const block_dct::Basis& basis = block_dct::kBasis;
    for (int k = 0; k < 8; ++k) {
        Row sum = basis.bySample[0] * v[k][0];
        for (int n = 1; n < 8; ++n)
            sum += basis.bySample[n] * v[k][n];
        sum *= basis.unscale[k];
        std::memcpy(coefficients + 8 * k, &sum, sizeof sum);
    }
}

#include "output/block_dct.h"

#include <array>
#include <cmath>

namespace {

// basis[k][n] = c(k) cos((2n + 1) k pi / 16), c(0) = sqrt(1/8), else 1/2.
struct Basis {
    std::array<std::array<float, 8>, 8> at{};
    Basis()
    {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                at[k][n] = static_cast<float>((k == 0 ? std::sqrt(0.125) : 0.5) *
                                              std::cos((2 * n + 1) * k * M_PI / 16));
    }
};
const Basis kBasis;

} // namespace

// Two passes of eight-point transforms as matrix products: few enough
// operations at this size, and loops the compiler vectorises.
void forwardDct(const float samples[64], float coefficients[64])
{
    float rows[64];
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 8; ++k) {
            float sum = 0;
            for (int n = 0; n < 8; ++n)
                sum += kBasis.at[k][n] * samples[8 * y + n];
            rows[8 * y + k] = sum;
        }
    for (int k = 0; k < 8; ++k) {
        float sums[8] = {};
        for (int n = 0; n < 8; ++n)
            for (int x = 0; x < 8; ++x)
                sums[x] += kBasis.at[k][n] * rows[8 * n + x];
        for (int x = 0; x < 8; ++x)
            coefficients[8 * k + x] = sums[x];
    }
}

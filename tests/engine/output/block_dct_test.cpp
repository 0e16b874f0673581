// The fast transform against the DCT's definition, in double precision, on
// blocks that reach every coefficient: random samples, the extremes, a
// checkerboard (the highest frequency at full amplitude) and lone samples.
#include "output/block_dct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// F(v, u) = c(v) c(u) sum f(y, x) cos((2y + 1) v pi / 16) cos((2x + 1) u pi / 16),
// c(0) = sqrt(1/8), else 1/2: orthonormal, natural order.
std::vector<double> exactDct(const float samples[64])
{
    std::vector<double> coefficients(64);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[8 * y + x] * std::cos((2 * y + 1) * v * M_PI / 16) *
                           std::cos((2 * x + 1) * u * M_PI / 16);
            const double cv = v == 0 ? std::sqrt(0.125) : 0.5;
            const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
            coefficients[static_cast<size_t>(8 * v + u)] = cv * cu * sum;
        }
    return coefficients;
}

struct Block {
    std::string name;
    std::vector<float> samples;
};

std::vector<Block> blocks()
{
    std::vector<Block> all;
    uint32_t state = 7;
    for (int i = 0; i < 20; ++i) {
        Block random{"random " + std::to_string(i), std::vector<float>(64)};
        for (float& sample : random.samples) {
            state = state * 1103515245 + 12345;
            sample = static_cast<float>((state >> 16) % 256) - 128.f;
        }
        all.push_back(random);
    }
    all.push_back({"all 255", std::vector<float>(64, 127.f)});
    all.push_back({"all 0", std::vector<float>(64, -128.f)});
    Block checkerboard{"checkerboard", std::vector<float>(64)};
    for (int i = 0; i < 64; ++i)
        checkerboard.samples[static_cast<size_t>(i)] = ((i / 8 + i % 8) & 1) != 0 ? 127.f : -128.f;
    all.push_back(checkerboard);
    for (const int at : {0, 9, 36, 63}) {
        Block lone{"lone sample at " + std::to_string(at), std::vector<float>(64, 0.f)};
        lone.samples[static_cast<size_t>(at)] = 255.f;
        all.push_back(lone);
    }
    // Deringing lifts saturated samples past 255: the range grows a little.
    Block lifted{"lifted past 255", std::vector<float>(64, -100.f)};
    std::fill(lifted.samples.begin() + 32, lifted.samples.end(), 158.f);
    all.push_back(lifted);
    return all;
}

// Float rounding only: a thousandth of a quantiser step of 1 for samples
// of up to 8 bits, far below what could change a rounded level except at
// an exact half.
constexpr double kBound = 2e-3;

TEST(BlockDctTest, MatchesTheDefinitionOnEveryKindOfBlock)
{
    for (const Block& block : blocks()) {
        SCOPED_TRACE(block.name);
        float coefficients[64];
        forwardDct(block.samples.data(), coefficients);
        const std::vector<double> exact = exactDct(block.samples.data());
        double worst = 0;
        for (int i = 0; i < 64; ++i)
            worst = std::max(worst, std::fabs(coefficients[i] - exact[static_cast<size_t>(i)]));
        EXPECT_LT(worst, kBound);
    }
}

} // namespace

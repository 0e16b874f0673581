// The trellis against answers known in advance: a lone small coefficient,
// and small blocks whose every choice of levels can be priced one by one.
#include "output/block_symbols.h"
#include "output/huffman_lengths.h"
#include "output/perceptual_tables.h"
#include "output/trellis_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Codes shaped like a photograph's: short runs and small sizes common.
CodeLengths photoLikeLengths()
{
    SymbolCounts counts{};
    seedAcSymbols(counts);
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            counts[static_cast<size_t>((run << 4) | size)] += 4000u >> (run / 2 + size);
    counts[kEndOfBlock] += 3000;
    return huffmanCodeLengths(counts);
}

// The exact cost of `levels` as the trellis counts it: bits of every
// symbol and extra bit, plus weight x squared error in steps.
double blockCost(const float coefficients[64], const int16_t levels[64], const QuantTable& steps,
                 const CodeLengths& lengths, float weight)
{
    double error = 0;
    for (int i = 1; i < 64; ++i) {
        const double x = coefficients[i] / steps[static_cast<size_t>(i)] - levels[i];
        error += x * x;
    }
    double bits = 0;
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int level = levels[kZigZag[static_cast<size_t>(i)]];
        if (level == 0) {
            ++run;
            continue;
        }
        bits += (run >> 4) * lengths[kZeroRun16];
        const int size = sizeCategory(std::abs(level));
        bits += lengths[static_cast<size_t>(((run & 15) << 4) | size)] + size;
        run = 0;
    }
    if (run > 0)
        bits += lengths[kEndOfBlock];
    return bits + weight * error;
}

// Plain rounding of every coefficient to its step.
void roundLevels(const float coefficients[64], const QuantTable& steps, int16_t levels[64])
{
    for (int i = 0; i < 64; ++i)
        levels[i] = static_cast<int16_t>(std::lround(coefficients[i] / steps[static_cast<size_t>(i)]));
}

TEST(TrellisQuantiserTest, LoneSmallCoefficientIsDroppedAtLowQualityAndKeptAtHigh)
{
    const CodeLengths lengths = photoLikeLengths();
    // One diagonal frequency of a fixed amplitude on a flat block: at
    // quality 30 it is 0.6 of a step, which rounding keeps as a 1 but
    // is not worth its bits; at quality 90 it is several steps.
    const QuantTable low = perceptualTables(30)[0];
    const QuantTable high = perceptualTables(90)[0];
    float coefficients[64] = {};
    coefficients[9] = 0.6f * low[9];
    int16_t rounded[64], levels[64];

    roundLevels(coefficients, low, rounded);
    ASSERT_EQ(rounded[9], 1);
    const float weight = distortionWeight(coefficients);
    trellisLevels(coefficients, low, lengths, weight, levels);
    EXPECT_EQ(levels[9], 0);
    EXPECT_LT(blockCost(coefficients, levels, low, lengths, weight),
              blockCost(coefficients, rounded, low, lengths, weight));

    trellisLevels(coefficients, high, lengths, distortionWeight(coefficients), levels);
    roundLevels(coefficients, high, rounded);
    EXPECT_GT(levels[9], 0);
    EXPECT_EQ(levels[9], rounded[9]);
    // The sign survives.
    coefficients[9] = -coefficients[9];
    trellisLevels(coefficients, high, lengths, distortionWeight(coefficients), levels);
    EXPECT_EQ(levels[9], -rounded[9]);
}

// Small blocks: a few coefficients, each tried at every level from zero to
// its rounded one; the trellis must find the cheapest combination.
TEST(TrellisQuantiserTest, FindsTheCheapestLevelsOfSmallBlocks)
{
    const CodeLengths lengths = photoLikeLengths();
    const QuantTable steps = perceptualTables(60)[0];
    // Positions far apart in zig-zag order, so that runs (and one run of
    // more than 16) are part of the choice.
    const std::vector<int> positions = {1, 5, 12, 40, 63};
    uint32_t state = 7;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        float coefficients[64] = {};
        for (int position : positions) {
            state = state * 1103515245 + 12345;
            const float inSteps = static_cast<float>(state >> 16) / 65536.f * 4.f - 2.f;
            coefficients[kZigZag[static_cast<size_t>(position)]] =
                inSteps * steps[kZigZag[static_cast<size_t>(position)]];
        }
        const float weight = static_cast<float>(trial % 5 + 1) * 1.5f;
        int16_t levels[64];
        trellisLevels(coefficients, steps, lengths, weight, levels);

        int16_t tried[64] = {};
        double best = INFINITY;
        const std::function<void(size_t)> tryAll = [&](size_t k) {
            if (k == positions.size()) {
                best = std::min(best, blockCost(coefficients, tried, steps, lengths, weight));
                return;
            }
            const int natural = kZigZag[static_cast<size_t>(positions[k])];
            const float x = coefficients[natural] / steps[static_cast<size_t>(natural)];
            const int rounded = static_cast<int>(std::lround(std::fabs(x)));
            for (int level = 0; level <= rounded; ++level) {
                tried[natural] = static_cast<int16_t>(x < 0 ? -level : level);
                tryAll(k + 1);
            }
            tried[natural] = 0;
        };
        tryAll(0);
        EXPECT_NEAR(blockCost(coefficients, levels, steps, lengths, weight), best, 1e-3);
    }
}

TEST(HuffmanLengthsTest, CodesAreCompleteLimitedAndNeverAllOnes)
{
    SymbolCounts fibonacci{};
    uint64_t a = 1, b = 1;
    for (size_t symbol = 0; symbol < 40; ++symbol) {
        fibonacci[symbol] = a;
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    SymbolCounts even{};
    for (size_t symbol = 0; symbol < 256; ++symbol)
        even[symbol] = 10;
    SymbolCounts single{};
    single[7] = 5;
    for (const SymbolCounts& counts : {fibonacci, even, single}) {
        const CodeLengths lengths = huffmanCodeLengths(counts);
        double kraft = 0;
        int longest = 0;
        for (size_t symbol = 0; symbol < 256; ++symbol) {
            EXPECT_EQ(lengths[symbol] > 0, counts[symbol] > 0) << symbol;
            EXPECT_LE(lengths[symbol], 16);
            longest = std::max(longest, int(lengths[symbol]));
            if (lengths[symbol] > 0)
                kraft += std::ldexp(1.0, -lengths[symbol]);
        }
        // Complete but for one code of the longest length: the reserved
        // one of all ones.
        EXPECT_DOUBLE_EQ(kraft + std::ldexp(1.0, -longest), 1.0);
    }
    // The most frequent symbol has the shortest code, the rarest the longest.
    const CodeLengths lengths = huffmanCodeLengths(fibonacci);
    EXPECT_LT(lengths[39], lengths[20]);
    EXPECT_LT(lengths[20], lengths[0]);
    EXPECT_EQ(lengths[0], 16);
}

} // namespace

#include "output/trellis_quantiser.h"

#include "output/block_symbols.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Levels of DC are limited so that the difference of two neighbours
// always fits baseline's 11-bit category.
constexpr int kLargestDcLevel = 1023;

// Half away from zero, as lround, without the library call.
int16_t roundedLevel(float steps, int largest)
{
    const int magnitude = std::min(static_cast<int>(std::fabs(steps) + 0.5f), largest);
    return static_cast<int16_t>(steps < 0 ? -magnitude : magnitude);
}

} // namespace

QuantSteps::QuantSteps(const QuantTable& table) : inverseDc(1.f / table[0]), inverseZigZag{}
{
    for (int i = 1; i < 64; ++i)
        inverseZigZag[static_cast<size_t>(i)] = 1.f / table[kZigZag[static_cast<size_t>(i)]];
}

AcPrices::AcPrices(const CodeLengths& lengths)
{
    constexpr float kNever = std::numeric_limits<float>::infinity();
    for (int symbol = 0; symbol < 256; ++symbol) {
        const int length = lengths[static_cast<size_t>(symbol)];
        symbolBits[static_cast<size_t>(symbol)] =
            length == 0 ? kNever : static_cast<float>(length + (symbol & 15));
    }
    endOfBlock = lengths[kEndOfBlock] == 0 ? kNever : lengths[kEndOfBlock];
    zeroRun16 = lengths[kZeroRun16] == 0 ? kNever : lengths[kZeroRun16];
}

void trellisLevels(const float coefficients[64], const QuantSteps& steps, const AcPrices& prices,
                   float weight, int16_t levels[64])
{
    constexpr float kNever = std::numeric_limits<float>::infinity();
    std::fill(levels, levels + 64, int16_t{0});
    levels[0] = roundedLevel(coefficients[0] * steps.inverseDc, kLargestDcLevel);

    // By zig-zag position: the magnitude in steps and the squared error of
    // zeroing every position up to it. Most blocks of a compressed picture
    // round to zero everywhere, and then there is nothing to choose.
    float magnitude[64];
    float zeroedError[64];
    zeroedError[0] = 0;
    float largest = 0;
    for (int i = 1; i < 64; ++i) {
        const float x = std::fabs(coefficients[kZigZag[static_cast<size_t>(i)]]) *
                        steps.inverseZigZag[static_cast<size_t>(i)];
        magnitude[i] = x;
        zeroedError[i] = zeroedError[i - 1] + x * x;
        largest = std::max(largest, x);
    }
    if (largest < 0.5f)
        return;

    // The best cost of a block coded up to a last nonzero level at each
    // position that can hold one (with that level and the previous nonzero
    // position); 0 stands for the DC, where every run starts.
    float cost[64];
    int previous[64];
    int chosen[64];
    int ends[64];
    int endCount = 1;
    ends[0] = 0;
    cost[0] = 0;

    for (int i = 1; i < 64; ++i) {
        const float x = magnitude[i];
        const int rounded = std::min(static_cast<int>(x + 0.5f), kLargestAcLevel);
        if (rounded == 0)
            continue;
        float best = kNever;
        int bestPrevious = 0;
        int bestLevel = 0;
        // Within a size category the code and the extra bits are the same,
        // so only its largest level (and the rounded one) can be best.
        const int roundedSize = sizeCategory(rounded);
        for (int size = 1; size <= roundedSize; ++size) {
            const int level = size == roundedSize ? rounded : (1 << size) - 1;
            const float error = (x - static_cast<float>(level)) * (x - static_cast<float>(level));
            const float errorHere = weight * (zeroedError[i - 1] + error);
            for (int e = 0; e < endCount; ++e) {
                const int from = ends[e];
                const int run = i - from - 1;
                const float total = cost[from] + errorHere - weight * zeroedError[from] +
                                    prices.symbolBits[static_cast<size_t>(((run & 15) << 4) | size)] +
                                    static_cast<float>(run >> 4) * prices.zeroRun16;
                if (total < best) {
                    best = total;
                    bestPrevious = from;
                    bestLevel = level;
                }
            }
        }
        cost[i] = best;
        previous[i] = bestPrevious;
        chosen[i] = bestLevel;
        ends[endCount++] = i;
    }

    // The last nonzero level: zeroes after it, and an end-of-block code
    // unless it is the last position.
    int last = 0;
    float best = kNever;
    for (int e = 0; e < endCount; ++e) {
        const int end = ends[e];
        const float total = cost[end] + weight * (zeroedError[63] - zeroedError[end]) +
                            (end < 63 ? prices.endOfBlock : 0.f);
        if (total < best) {
            best = total;
            last = end;
        }
    }
    for (int i = last; i > 0; i = previous[i]) {
        const int natural = kZigZag[static_cast<size_t>(i)];
        const int level = chosen[i];
        levels[natural] = static_cast<int16_t>(coefficients[natural] < 0 ? -level : level);
    }
}

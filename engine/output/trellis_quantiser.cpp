#include "output/trellis_quantiser.h"

#include "output/block_symbols.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The weight is kWeight / (kMaskingFloor + mean squared AC coefficient):
// a flat block's squared error of one step costs about 19 bits, and a
// block whose AC coefficients have an RMS of 45 (busy texture) half that.
// These are MozJPEG's published defaults, carried over to orthonormal
// coefficients and errors counted in quantiser steps.
constexpr float kWeight = 27554.f;     // 2^14.75
constexpr float kMaskingFloor = 1448.f; // 2^10.5

// Levels of DC are limited so that the difference of two neighbours
// always fits baseline's 11-bit category.
constexpr int kLargestDcLevel = 1023;

int16_t roundedLevel(float coefficient, float step, int largest)
{
    const int level = static_cast<int>(std::lround(coefficient / step));
    return static_cast<int16_t>(std::clamp(level, -largest, largest));
}

} // namespace

float distortionWeight(const float coefficients[64])
{
    float energy = 0;
    for (int i = 1; i < 64; ++i)
        energy += coefficients[i] * coefficients[i];
    return kWeight / (kMaskingFloor + energy / 63);
}

void roundLevels(const float coefficients[64], const QuantTable& steps, int16_t levels[64])
{
    levels[0] = roundedLevel(coefficients[0], steps[0], kLargestDcLevel);
    for (int i = 1; i < 64; ++i)
        levels[i] = roundedLevel(coefficients[i], steps[i], kLargestAcLevel);
}

void trellisLevels(const float coefficients[64], const QuantTable& steps, const CodeLengths& acLengths,
                   float weight, int16_t levels[64])
{
    constexpr float kNever = std::numeric_limits<float>::infinity();
    std::fill(levels, levels + 64, int16_t{0});
    levels[0] = roundedLevel(coefficients[0], steps[0], kLargestDcLevel);

    // By zig-zag position: the magnitude in steps, the squared error of
    // zeroing every position up to it, and the best cost of a block coded
    // up to a last nonzero level there (with that level and the previous
    // nonzero position).
    std::array<float, 64> magnitude{};
    std::array<float, 64> zeroedError{};
    std::array<float, 64> cost{};
    std::array<int, 64> previous{};
    std::array<int, 64> chosen{};
    // Positions that can hold a nonzero level; 0 stands for the DC, where
    // every run starts.
    std::array<int, 64> ends{};
    int endCount = 1;
    ends[0] = 0;
    const float zrlBits = acLengths[kZeroRun16];

    for (int i = 1; i < 64; ++i) {
        const int natural = kZigZag[i];
        const float x = std::fabs(coefficients[natural]) / steps[natural];
        magnitude[i] = x;
        zeroedError[i] = zeroedError[i - 1] + x * x;
        const int rounded = std::min(static_cast<int>(x + 0.5f), kLargestAcLevel);
        cost[i] = kNever;
        if (rounded == 0)
            continue;
        float best = kNever;
        int bestPrevious = 0;
        int bestLevel = 0;
        // Within a size category the code and the extra bits are the same,
        // so only its largest level (and the rounded one) can be best.
        for (int size = 1; size <= sizeCategory(rounded); ++size) {
            const int level = size == sizeCategory(rounded) ? rounded : (1 << size) - 1;
            const float error = (x - static_cast<float>(level)) * (x - static_cast<float>(level));
            for (int e = 0; e < endCount; ++e) {
                const int from = ends[e];
                const int run = i - from - 1;
                const int symbol = ((run & 15) << 4) | size;
                const float codeBits = acLengths[symbol];
                if (codeBits == 0)
                    continue;
                const float total = cost[from] +
                                    weight * (zeroedError[i - 1] -
                                              zeroedError[from] + error) +
                                    codeBits + static_cast<float>(size) + static_cast<float>(run >> 4) * zrlBits;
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
        const float total = cost[end] +
                            weight * (zeroedError[63] - zeroedError[end]) +
                            (end < 63 ? static_cast<float>(acLengths[kEndOfBlock]) : 0.f);
        if (total < best) {
            best = total;
            last = end;
        }
    }
    for (int i = last; i > 0; i = previous[i]) {
        const int natural = kZigZag[i];
        const int level = chosen[i];
        levels[natural] = static_cast<int16_t>(coefficients[natural] < 0 ? -level : level);
    }
}

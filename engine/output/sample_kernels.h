// The per-row sample formulas both encoders share: libjpeg's colour
// conversion and its full-size smoothing, with libjpeg's integer rounding,
// written so that the compiler vectorises them.
#pragma once

#include <cstdint>

namespace sample_kernels {

// libjpeg's fixed-point colour conversion (jccolor.c): FIX(x) with 16
// fraction bits, Y rounded to nearest, Cb and Cr rounded with half less one
// so that 255.5 cannot happen.
constexpr int32_t fix(double x)
{
    return static_cast<int32_t>(x * 65536 + 0.5);
}
constexpr int32_t kHalf = 1 << 15;
constexpr int32_t kChromaOffset = (128 << 16) + kHalf - 1;

// Inlined into each caller's loop, so that a caller compiled once for the
// baseline processor and once for AVX2 gets both vectorised copies.
#define VELMORA_KERNEL inline __attribute__((always_inline))

VELMORA_KERNEL
void rgbToYcc(const uint8_t* __restrict rgb, int32_t width, uint8_t* __restrict luma,
              uint8_t* __restrict blue, uint8_t* __restrict red)
{
    for (int32_t x = 0; x < width; ++x) {
        const int32_t r = rgb[3 * x];
        const int32_t g = rgb[3 * x + 1];
        const int32_t b = rgb[3 * x + 2];
        luma[x] = static_cast<uint8_t>(
            (fix(0.29900) * r + fix(0.58700) * g + fix(0.11400) * b + kHalf) >> 16);
        blue[x] = static_cast<uint8_t>(
            (-fix(0.16874) * r - fix(0.33126) * g + fix(0.5) * b + kChromaOffset) >> 16);
        red[x] = static_cast<uint8_t>(
            (fix(0.5) * r - fix(0.41869) * g - fix(0.08131) * b + kChromaOffset) >> 16);
    }
}

// libjpeg's fullsize_smooth_downsample: each sample becomes (1 - 8 SF) of
// itself plus SF of each of its eight neighbours, SF = smoothing / 1024,
// in 16 fraction bits. Reads one sample either side of [0, width).
VELMORA_KERNEL
void smoothFull(const uint8_t* __restrict above, const uint8_t* __restrict row,
                const uint8_t* __restrict below, int32_t width, int smoothing,
                uint8_t* __restrict out)
{
    const int32_t memberScale = 65536 - smoothing * 512;
    const int32_t neighbourScale = smoothing * 64;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t neighbours = above[x - 1] + above[x] + above[x + 1] + row[x - 1] +
                                   row[x + 1] + below[x - 1] + below[x] + below[x + 1];
        out[x] = static_cast<uint8_t>(
            (row[x] * memberScale + neighbours * neighbourScale + 32768) >> 16);
    }
}

} // namespace sample_kernels

/*
 * Converts a gray or RGB row source into full-size Y, Cb, Cr (or Y) rows and hands them out top to
 * bottom, optionally smoothed. Converted rows sit in a ring of three rows per component, indexed
 * by row modulo 3. next sets the order of work: it converts row 0 first; with smoothing it then
 * converts one row ahead so that the row below is ready, and without smoothing it converts the
 * requested row itself. Conversion and smoothing each run through an AVX2-compiled copy when the
 * processor reports AVX2, tested once per process.
 */
#include "output/ycc_rows.h"

#include "output/sample_kernels.h"

#include <cstring>

// Any component count other than 3 is treated as 1 (gray). The stride is the width plus one edge
// sample on each side; smoothed_ stays empty when smoothing is 0.
ConvertedYccRows::ConvertedYccRows(RowSource& source, int smoothing)
    : source_(source), smoothing_(smoothing), components_(source.components() == 3 ? 3 : 1),
      stride_(static_cast<size_t>(source.width()) + 2),
      converted_(3 * stride_ * static_cast<size_t>(components_)),
      smoothed_(smoothing > 0 ? stride_ * static_cast<size_t>(components_) : 0)
{
}

uint8_t* ConvertedYccRows::slot(int32_t y, int component)
{
    // Row y of a component uses ring slot y % 3, and the +1 skips the left edge copy. For example,
    // with width 10 (stride 12), row 4 of component 1 starts at 12 * (3 + 1) + 1 = 49.
    return converted_.data() + stride_ * static_cast<size_t>(3 * component + y % 3) + 1;
}

namespace {

// A plain test and two copies rather than the compiler's target_clones,
// for the reason given in jpeg_planes.cpp.
bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

} // namespace

bool ConvertedYccRows::convert(int32_t y)
{
    const uint8_t* pixels = source_.row(y);
    if (pixels == nullptr)
        return false;
    if (hasAvx2())
        convertSamplesWithAvx2(pixels, y);
    else
        convertSamples(pixels, y);
    return true;
}

__attribute__((target("avx2"))) void ConvertedYccRows::convertSamplesWithAvx2(const uint8_t* pixels, int32_t y)
{
    convertSamples(pixels, y);
}

VELMORA_KERNEL void ConvertedYccRows::convertSamples(const uint8_t* pixels, int32_t y)
{
    const int32_t width = source_.width();
    if (components_ == 3)
        sample_kernels::rgbToYcc(pixels, width, slot(y, 0), slot(y, 1), slot(y, 2));
    else
        std::memcpy(slot(y, 0), pixels, static_cast<size_t>(width));
    // The edge copies are set after conversion for every component, because the memcpy and the
    // conversion fill only the width samples.
    for (int c = 0; c < components_; ++c) {
        uint8_t* row = slot(y, c);
        row[-1] = row[0];
        row[width] = row[width - 1];
    }
}

bool ConvertedYccRows::next(const uint8_t* components[3])
{
    const int32_t y = nextRow_;
    const int32_t height = source_.height();
    if (y >= height || width() < 1)
        return false;
    // The row below is converted one row ahead, for the smoothing.
    if (y == 0 && !convert(0))
        return false;
    // With smoothing, row y + 1 lands in slot (y + 1) % 3, overwriting row y - 2, which is no
    // longer needed once row y is smoothed. Row 0 was already converted just above.
    if (smoothing_ > 0 && y + 1 < height && !convert(y + 1))
        return false;
    // Without smoothing, row 0 was already converted by the y == 0 step, so only later rows are
    // converted here.
    if (smoothing_ == 0 && y > 0 && !convert(y))
        return false;
    ++nextRow_;
    if (smoothing_ == 0) {
        for (int c = 0; c < components_; ++c)
            components[c] = slot(y, c);
    } else if (hasAvx2()) {
        smoothWithAvx2(y, components);
    } else {
        smooth(y, components);
    }
    return true;
}

__attribute__((target("avx2"))) void ConvertedYccRows::smoothWithAvx2(int32_t y, const uint8_t* components[3])
{
    smooth(y, components);
}

VELMORA_KERNEL void ConvertedYccRows::smooth(int32_t y, const uint8_t* components[3])
{
    const int32_t height = source_.height();
    for (int c = 0; c < components_; ++c) {
        const uint8_t* row = slot(y, c);
        // Edges repeat the first and the last row.
        const uint8_t* above = y > 0 ? slot(y - 1, c) : row;
        // The last row has no converted row below it, since next never converts row height, so it
        // serves as its own neighbour.
        const uint8_t* below = y + 1 < height ? slot(y + 1, c) : row;
        // Each component's smoothed row overwrites the one handed out by the previous call.
        uint8_t* out = smoothed_.data() + stride_ * static_cast<size_t>(c);
        sample_kernels::smoothFull(above, row, below, width(), smoothing_, out);
        components[c] = out;
    }
}

#include "output/jpeg_planes.h"

#include "output/sample_kernels.h"

#include <algorithm>
#include <cstring>

namespace {

using sample_kernels::rgbToYcc;
using sample_kernels::smoothFull;

// Rows kept converted: a pair of rows is made from four, the pair and one
// either side.
constexpr int32_t kRingRows = 8;

// libjpeg's h2v2_smooth_downsample: the mean of four smoothed samples,
// formed at once from the four, their eight edge neighbours (counting
// twice) and their four corner neighbours. Reads one sample either side of
// [0, 2 width).
VELMORA_KERNEL
void smoothHalve(const uint8_t* __restrict above, const uint8_t* __restrict top,
                 const uint8_t* __restrict bottom, const uint8_t* __restrict below,
                 int32_t width, int smoothing, uint8_t* __restrict out)
{
    const int32_t memberScale = 16384 - smoothing * 80;
    const int32_t neighbourScale = smoothing * 16;
    for (int32_t j = 0; j < width; ++j) {
        const int32_t x = 2 * j;
        const int32_t members = top[x] + top[x + 1] + bottom[x] + bottom[x + 1];
        const int32_t edges = above[x] + above[x + 1] + below[x] + below[x + 1] + top[x - 1] +
                              top[x + 2] + bottom[x - 1] + bottom[x + 2];
        const int32_t corners = above[x - 1] + above[x + 2] + below[x - 1] + below[x + 2];
        out[j] = static_cast<uint8_t>(
            (members * memberScale + (2 * edges + corners) * neighbourScale + 32768) >> 16);
    }
}

// libjpeg's h2v2_downsample: the mean of four, rounding halves down and up
// in turn so that there is no bias.
VELMORA_KERNEL
void halve(const uint8_t* __restrict top, const uint8_t* __restrict bottom, int32_t width,
           uint8_t* __restrict out)
{
    for (int32_t j = 0; j < width; ++j) {
        const int32_t x = 2 * j;
        out[j] = static_cast<uint8_t>(
            (top[x] + top[x + 1] + bottom[x] + bottom[x + 1] + 1 + (j & 1)) >> 2);
    }
}

} // namespace

JpegPlanes::JpegPlanes(RowSource& source, int smoothing)
    : JpegBands(JpegLayout{source.width(), source.height(), source.components() == 3 ? 3 : 1}),
      source_(source), colour_(layout().components == 3), smoothing_(smoothing),
      lumaWidth_(layout().componentWidth(0)), chromaWidth_(colour_ ? layout().componentWidth(1) : 0)
{
    const int32_t paddedWidth = colour_ ? 2 * chromaWidth_ : lumaWidth_;
    stride_ = static_cast<size_t>(paddedWidth) + 2;
    converted_.resize(stride_ * kRingRows * static_cast<size_t>(layout().components));

    const size_t lumaSamples = static_cast<size_t>(lumaWidth_) * static_cast<size_t>(layout().bandRows());
    const size_t chromaSamples = static_cast<size_t>(chromaWidth_) * 8;
    bandSamples_.resize(lumaSamples + 2 * chromaSamples);
    rowPointers_.resize(static_cast<size_t>(layout().bandRows()) + (colour_ ? 16 : 0));
    JSAMPROW* pointer = rowPointers_.data();
    uint8_t* samples = bandSamples_.data();
    for (int c = 0; c < layout().components; ++c) {
        componentRows_[static_cast<size_t>(c)] = pointer;
        for (int32_t r = 0; r < layout().componentRows(c); ++r) {
            *pointer++ = samples;
            samples += layout().componentWidth(c);
        }
    }
}

VELMORA_KERNEL bool JpegPlanes::convertedRow(int32_t y, Converted& row)
{
    if (failed_)
        return false;
    y = std::clamp(y, int32_t{0}, layout().height - 1);
    while (nextToConvert_ <= y) {
        const uint8_t* pixels = source_.row(nextToConvert_);
        if (pixels == nullptr) {
            failed_ = true;
            return false;
        }
        const Converted converted = ringRow(nextToConvert_);
        if (colour_)
            rgbToYcc(pixels, layout().width, converted.luma, converted.blue, converted.red);
        else
            std::memcpy(converted.luma, pixels, static_cast<size_t>(layout().width));
        const auto width = static_cast<size_t>(layout().width);
        for (uint8_t* samples : {converted.luma, converted.blue, converted.red}) {
            if (samples == nullptr)
                continue;
            samples[-1] = samples[0];
            std::memset(samples + width, samples[width - 1], stride_ - 1 - width);
        }
        ++nextToConvert_;
    }
    row = ringRow(y);
    return true;
}

JpegPlanes::Converted JpegPlanes::ringRow(int32_t y)
{
    const size_t componentRing = stride_ * kRingRows;
    uint8_t* luma = converted_.data() + stride_ * static_cast<size_t>(y % kRingRows) + 1;
    if (!colour_)
        return {luma, nullptr, nullptr};
    return {luma, luma + componentRing, luma + 2 * componentRing};
}

VELMORA_KERNEL void JpegPlanes::makeLumaRow(int32_t y, uint8_t* out)
{
    Converted above{}, row{}, below{};
    if (!convertedRow(y - 1, above) || !convertedRow(y, row) || !convertedRow(y + 1, below))
        return;
    if (smoothing_ > 0)
        smoothFull(above.luma, row.luma, below.luma, lumaWidth_, smoothing_, out);
    else
        std::memcpy(out, row.luma, static_cast<size_t>(lumaWidth_));
}

// With smoothing, libjpeg pads the picture below with copies of its last
// row and downsamples those too; without, it copies the last downsampled
// row instead, which for an odd number of rows is not the same thing.
VELMORA_KERNEL void JpegPlanes::makeChromaRow(int32_t chromaRow, Converted& out)
{
    if (smoothing_ == 0)
        chromaRow = std::min(chromaRow, (layout().height - 1) / 2);
    const int32_t y = 2 * chromaRow;
    Converted above{}, top{}, bottom{}, below{};
    if (!convertedRow(y - 1, above) || !convertedRow(y, top) || !convertedRow(y + 1, bottom) ||
        !convertedRow(y + 2, below))
        return;
    if (smoothing_ > 0) {
        smoothHalve(above.blue, top.blue, bottom.blue, below.blue, chromaWidth_, smoothing_, out.blue);
        smoothHalve(above.red, top.red, bottom.red, below.red, chromaWidth_, smoothing_, out.red);
    } else {
        halve(top.blue, bottom.blue, chromaWidth_, out.blue);
        halve(top.red, bottom.red, chromaWidth_, out.red);
    }
}

// A plain test and two copies rather than the compiler's target_clones:
// those are resolved through ifuncs while the program is being relocated,
// before a sanitizer's runtime is ready.
bool JpegPlanes::nextBand()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (failed_ || nextBand_ >= layout().bands())
        return false;
    if (avx2)
        makeBandWithAvx2();
    else
        makeBand();
    ++nextBand_;
    return !failed_;
}

__attribute__((target("avx2"))) void JpegPlanes::makeBandWithAvx2()
{
    makeBand();
}

VELMORA_KERNEL void JpegPlanes::makeBand()
{
    // Row by row (and chroma row by chroma row), so that few rows need to
    // be kept converted.
    const int32_t firstRow = nextBand_ * layout().bandRows();
    const int32_t lumaRowsPerChromaRow = colour_ ? 2 : 1;
    for (int32_t r = 0; r < 8 && !failed_; ++r) {
        for (int32_t i = 0; i < lumaRowsPerChromaRow; ++i) {
            const int32_t lumaRow = r * lumaRowsPerChromaRow + i;
            makeLumaRow(firstRow + lumaRow, componentRows_[0][lumaRow]);
        }
        if (colour_) {
            Converted out{nullptr, componentRows_[1][r], componentRows_[2][r]};
            makeChromaRow(nextBand_ * 8 + r, out);
        }
    }
}

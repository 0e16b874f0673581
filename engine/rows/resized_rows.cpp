#include "rows/resized_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The filter is the one stb_image_resize (Debian's libstb) shrinks with: a
// separable Catmull-Rom filter stretched over the source pixels an output
// pixel covers, its weights normalised per output pixel, so shrinking by
// any ratio averages every source pixel in, as area averaging does,
// without point sampling's aliasing. Of its filters Catmull-Rom comes
// closest to the sharpness of the Lanczos filter that image editors shrink
// photographs with; Mitchell is softer, box and triangle alias. pixman's
// separable convolution was the other candidate, but it weighs every tap of
// the 2-D kernel per output pixel, many times the work of two 1-D passes.
//
// The library itself resizes whole buffers only, recomputes its weights on
// every call and filters one sample at a time in floating point: shrinking
// a 24 MP picture in bands with it cost more than encoding the result. Here
// its weights are computed once a picture, the same way (a test holds the
// result to the library's within 1), and each output row is summed down
// the few input rows it reaches, whole rows at once, which the compiler
// vectorises, before it is summed across.
//
// Where the picture shrinks by 4 or more it is first averaged over boxes of
// a whole number of pixels, leaving the filter a factor of 2 to 4 to do:
// that box is the area average the filter approximates anyway, and the
// filter then reads a quarter of the samples or fewer. (A JPEG comes here
// already smaller: libjpeg shrinks it in the DCT.)

namespace {

// stb_image_resize's Catmull-Rom kernel, its float arithmetic included.
float catmullRom(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return 1 - x * x * (2.5f - 1.5f * x);
    if (x < 2.0f)
        return 2 - x * (4 + x * (0.5f * x - 2.5f));
    return 0.0f;
}

// The kernel reaches two output pixels either side of a pixel's centre.
constexpr float kSupport = 2;

} // namespace

PictureSize fitInside(PictureSize picture, int32_t maxWidth, int32_t maxHeight)
{
    const int64_t width = picture.width;
    const int64_t height = picture.height;
    const bool widthBinds = maxWidth > 0 && maxWidth < width &&
                            (maxHeight <= 0 || int64_t{maxWidth} * height <= int64_t{maxHeight} * width);
    const bool heightBinds = !widthBinds && maxHeight > 0 && maxHeight < height;
    // The other side rounded to nearest.
    if (widthBinds)
        return {maxWidth, static_cast<int32_t>(std::max<int64_t>(1, (2 * height * maxWidth + width) / (2 * width)))};
    if (heightBinds)
        return {static_cast<int32_t>(std::max<int64_t>(1, (2 * width * maxHeight + height) / (2 * height))), maxHeight};
    return picture;
}

ResizedRows::ResizedRows(RowSource& source, PictureSize size)
    : source_(source), size_(size),
      boxSide_(std::max(1, std::min(source.width() / size.width, source.height() / size.height) / 2)),
      inputRowBytes_(static_cast<size_t>(inputWidth()) * static_cast<size_t>(source.components())),
      // Against the source's own size in boxes, not the boxes' count, so
      // that a box cut short at the edge does not stretch the picture.
      across_(catmullRomTaps(inputWidth(), size.width,
                             static_cast<float>(size.width) * static_cast<float>(boxSide_) /
                                 static_cast<float>(source.width()))),
      down_(catmullRomTaps(inputHeight(), size.height,
                           static_cast<float>(size.height) * static_cast<float>(boxSide_) /
                               static_cast<float>(source.height())))
{
    if (boxSide_ > 1)
        boxSums_.resize(static_cast<size_t>(source.width()) * static_cast<size_t>(source.components()));
    inputRows_.resize(inputRowBytes_ * static_cast<size_t>(down_.taps));
    columns_.resize(inputRowBytes_);
    row_.resize(static_cast<size_t>(size.width) * static_cast<size_t>(source.components()));
}

// stb_image_resize's way of shrinking: each input pixel n (and as many
// beyond each edge as the kernel reaches, which stand for the edge pixel)
// spreads into the output pixels its stretched kernel covers, and each
// output pixel's weights are then scaled to sum to 1.
ResizedRows::Taps ResizedRows::catmullRomTaps(int32_t inputSize, int32_t outputSize, float scale)
{
    const float radius = kSupport / scale;
    const int32_t margin = static_cast<int32_t>(std::ceil(kSupport * 2 / scale)) / 2;
    struct Weight {
        int32_t input;
        float weight;
    };
    std::vector<std::vector<Weight>> weights(static_cast<size_t>(outputSize));
    for (int32_t n = -margin; n < inputSize + margin; ++n) {
        const float centre = static_cast<float>(n) + 0.5f;
        const float lower = (centre - radius) * scale;
        const float upper = (centre + radius) * scale;
        const float centreOut = centre * scale;
        const auto firstOut = static_cast<int32_t>(std::floor(lower + 0.5));
        const auto lastOut = static_cast<int32_t>(std::floor(upper - 0.5));
        for (int32_t i = std::max(0, firstOut); i <= std::min(outputSize - 1, lastOut); ++i)
            weights[static_cast<size_t>(i)].push_back(
                {std::clamp(n, 0, inputSize - 1),
                 catmullRom(static_cast<float>(i) + 0.5f - centreOut) * scale});
    }
    Taps taps;
    for (const std::vector<Weight>& pixel : weights)
        if (!pixel.empty())
            taps.taps = std::max(taps.taps, pixel.back().input - pixel.front().input + 1);
    taps.taps = std::min(std::max(taps.taps, 1), inputSize);
    taps.first.resize(static_cast<size_t>(outputSize));
    taps.weights.assign(static_cast<size_t>(outputSize) * static_cast<size_t>(taps.taps), 0.0f);
    for (int32_t i = 0; i < outputSize; ++i) {
        const std::vector<Weight>& pixel = weights[static_cast<size_t>(i)];
        float total = 0;
        for (const Weight& weight : pixel)
            total += weight.weight;
        const float normalise = total != 0 ? 1 / total : 0;
        const int32_t first = pixel.empty() ? 0 : std::min(pixel.front().input, inputSize - taps.taps);
        taps.first[static_cast<size_t>(i)] = first;
        float* out = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(taps.taps)];
        for (const Weight& weight : pixel)
            out[weight.input - first] += weight.weight * normalise;
    }
    return taps;
}

// The boxes at the right and bottom edges may be cut short.
int32_t ResizedRows::inputWidth() const
{
    return (source_.width() + boxSide_ - 1) / boxSide_;
}

int32_t ResizedRows::inputHeight() const
{
    return (source_.height() + boxSide_ - 1) / boxSide_;
}

namespace {

// Dividing by a whole box's sample count as a multiplication: exact for
// every sum of up to 256 x `samples` when samples is below 2^16 (and 0,
// for a plain division, otherwise).
uint64_t reciprocalOf(uint32_t samples)
{
    return samples < (1u << 16) ? ((uint64_t{1} << 40) + samples - 1) / samples : 0;
}

// The mean of each box of `side` columns of summed rows (`rows` of them),
// rounded; the last box may be cut short.
template <size_t components>
void averageBoxes(const uint32_t* sums, int32_t width, int32_t side, int32_t rows, uint8_t* out)
{
    const auto wholeSamples = static_cast<uint32_t>(rows * side);
    const uint64_t reciprocal = reciprocalOf(wholeSamples);
    for (int32_t first = 0; first < width; first += side, out += components) {
        const int32_t columns = std::min(side, width - first);
        const auto samples = static_cast<uint32_t>(rows * columns);
        std::array<uint32_t, components> sum{};
        const uint32_t* box = sums + static_cast<size_t>(first) * components;
        for (int32_t i = 0; i < columns; ++i, box += components)
            for (size_t c = 0; c < components; ++c)
                sum[c] += box[c];
        for (size_t c = 0; c < components; ++c) {
            const uint32_t rounded = sum[c] + samples / 2;
            out[c] = static_cast<uint8_t>(samples == wholeSamples && reciprocal != 0
                                              ? (rounded * reciprocal) >> 40
                                              : rounded / samples);
        }
    }
}

// One output row from the columns summed down: each pixel the sum of its
// taps across, rounded and held to 0 to 255.
template <int components>
void sumAcross(const ResizedRows::Taps& across, const float* columns, int32_t width, uint8_t* out)
{
    const int32_t taps = across.taps;
    for (int32_t i = 0; i < width; ++i, out += components) {
        const float* weight = &across.weights[static_cast<size_t>(i) * static_cast<size_t>(taps)];
        const float* in = columns + static_cast<size_t>(across.first[static_cast<size_t>(i)]) * components;
        std::array<float, components> sum{};
        for (int32_t k = 0; k < taps; ++k, in += components)
            for (int c = 0; c < components; ++c)
                sum[static_cast<size_t>(c)] += weight[k] * in[c];
        for (int c = 0; c < components; ++c)
            out[c] = static_cast<uint8_t>(static_cast<int>(std::clamp(sum[static_cast<size_t>(c)], 0.0f, 255.0f) + 0.5f));
    }
}

} // namespace

// Input row y: the mean of each box of the source rows it covers.
bool ResizedRows::boxAverageRow(int32_t y, uint8_t* out)
{
    std::fill(boxSums_.begin(), boxSums_.end(), 0);
    const int32_t firstRow = y * boxSide_;
    const int32_t rows = std::min(boxSide_, source_.height() - firstRow);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source_.row(firstRow + r);
        if (row == nullptr)
            return false;
        for (size_t i = 0; i < boxSums_.size(); ++i)
            boxSums_[i] += row[i];
    }
    if (source_.components() == 3)
        averageBoxes<3>(boxSums_.data(), source_.width(), boxSide_, rows, out);
    else
        averageBoxes<1>(boxSums_.data(), source_.width(), boxSide_, rows, out);
    return true;
}

const uint8_t* ResizedRows::inputRow(int32_t y)
{
    uint8_t* kept = inputRows_.data() + static_cast<size_t>(y % down_.taps) * inputRowBytes_;
    for (; inputRead_ <= y; ++inputRead_) {
        // Rows come in order, and a later output row never reaches further
        // up than an earlier one: the row this one replaces is done with.
        uint8_t* slot = inputRows_.data() + static_cast<size_t>(inputRead_ % down_.taps) * inputRowBytes_;
        if (boxSide_ > 1) {
            if (!boxAverageRow(inputRead_, slot))
                return nullptr;
            continue;
        }
        const uint8_t* row = source_.row(inputRead_);
        if (row == nullptr)
            return nullptr;
        std::memcpy(slot, row, inputRowBytes_);
    }
    return kept;
}

bool ResizedRows::makeRow(int32_t y)
{
    const int32_t first = down_.first[static_cast<size_t>(y)];
    const float* weight = &down_.weights[static_cast<size_t>(y) * static_cast<size_t>(down_.taps)];
    float* columns = columns_.data();
    std::fill(columns_.begin(), columns_.end(), 0.0f);
    for (int32_t k = 0; k < down_.taps; ++k) {
        const uint8_t* in = inputRow(first + k);
        if (in == nullptr)
            return false;
        const float w = weight[k];
        if (w == 0)
            continue;
        for (size_t x = 0; x < inputRowBytes_; ++x)
            columns[x] += w * static_cast<float>(in[x]);
    }
    if (source_.components() == 3)
        sumAcross<3>(across_, columns, size_.width, row_.data());
    else
        sumAcross<1>(across_, columns, size_.width, row_.data());
    rowMade_ = y;
    return true;
}

const uint8_t* ResizedRows::row(int32_t y)
{
    if (failed_ || y < 0 || y >= size_.height || y < rowMade_)
        return nullptr;
    for (int32_t next = rowMade_ + 1; next <= y && !failed_; ++next)
        failed_ = !makeRow(next);
    return failed_ ? nullptr : row_.data();
}

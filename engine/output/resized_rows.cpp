#include "output/resized_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <stb_image_resize.h>

// The filter is stb_image_resize's (Debian's libstb): a separable filter
// with the weights normalised per output pixel, so shrinking by any ratio
// averages every source pixel in, as area averaging does, without point
// sampling's aliasing. Of its filters Catmull-Rom comes closest to the
// sharpness of the Lanczos filter that image editors shrink photographs
// with; Mitchell is softer, box and triangle alias. pixman's separable
// convolution was the other candidate, but it weighs every tap of the
// 2-D kernel per output pixel, many times the work of two 1-D passes.
//
// stb filters in floating point, one sample at a time: shrinking a 24 MP
// picture to a few megapixels costs it more than encoding. Where the
// picture shrinks by 4 or more it is first averaged over boxes of a whole
// number of pixels, leaving the filter a factor of 2 to 4 to do: that box
// is the area average the filter approximates anyway, and the filter then
// reads a quarter of the samples or fewer. (A JPEG comes here already
// smaller: libjpeg shrinks it in the DCT.)
//
// The library resizes whole buffers only. Run on a band of source rows with
// a margin as wide as the filter reaches, and told where that band lies in
// the picture, it gives exactly the rows a whole-picture call would, so the
// picture is resized in bands as its rows come and is never held whole.

namespace {

// Output rows made per call. The library recomputes its weights each call,
// and the margins above and below each band are filtered twice, so bands
// are not made much smaller.
constexpr int32_t kBandRows = 64;
// Catmull-Rom reaches two output pixels either side of a pixel's centre;
// one source row more each side covers the library's rounding.
constexpr float kFilterReach = 2;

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
      // Against the source's own size in boxes, not the boxes' count, so
      // that a box cut short at the edge does not stretch the picture.
      verticalScale_(static_cast<float>(size.height) * static_cast<float>(boxSide_) /
                     static_cast<float>(source.height())),
      horizontalScale_(static_cast<float>(size.width) * static_cast<float>(boxSide_) /
                       static_cast<float>(source.width())),
      sourceMargin_(static_cast<int32_t>(std::ceil(kFilterReach / verticalScale_)) + 1),
      sourceRowBytes_(static_cast<size_t>(inputWidth()) * static_cast<size_t>(source.components())),
      rowBytes_(static_cast<size_t>(size.width) * static_cast<size_t>(source.components()))
{
    if (boxSide_ > 1)
        boxSums_.resize(static_cast<size_t>(source.width()) * static_cast<size_t>(source.components()));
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

// The mean of each box of `side` columns of summed rows (`rows` of them),
// rounded; the last box may be cut short.
template <size_t components>
void averageBoxes(const uint32_t* sums, int32_t width, int32_t side, int32_t rows, uint8_t* out)
{
    for (int32_t first = 0; first < width; first += side, out += components) {
        const int32_t columns = std::min(side, width - first);
        const auto samples = static_cast<uint32_t>(rows * columns);
        std::array<uint32_t, components> sum{};
        const uint32_t* box = sums + static_cast<size_t>(first) * components;
        for (int32_t i = 0; i < columns; ++i, box += components)
            for (size_t c = 0; c < components; ++c)
                sum[c] += box[c];
        for (size_t c = 0; c < components; ++c)
            out[c] = static_cast<uint8_t>((sum[c] + samples / 2) / samples);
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

// Keeps the source rows [first, end): those already held from the band
// before, and the rest read on from the source.
bool ResizedRows::takeSourceRows(int32_t first, int32_t end)
{
    const int32_t kept = std::max(0, sourceEnd_ - first);
    if (kept > 0 && first > sourceFirst_)
        std::memmove(sourceBand_.data(),
                     sourceBand_.data() + static_cast<size_t>(first - sourceFirst_) * sourceRowBytes_,
                     static_cast<size_t>(kept) * sourceRowBytes_);
    sourceBand_.resize(static_cast<size_t>(end - first) * sourceRowBytes_);
    for (int32_t y = std::max(first, sourceEnd_); y < end; ++y) {
        uint8_t* kept = sourceBand_.data() + static_cast<size_t>(y - first) * sourceRowBytes_;
        if (boxSide_ > 1) {
            if (!boxAverageRow(y, kept))
                return false;
            continue;
        }
        const uint8_t* row = source_.row(y);
        if (row == nullptr)
            return false;
        std::memcpy(kept, row, sourceRowBytes_);
    }
    sourceFirst_ = first;
    sourceEnd_ = end;
    return true;
}

bool ResizedRows::resizeBand(int32_t firstRow)
{
    const int32_t rows = std::min(kBandRows, size_.height - firstRow);
    const auto sourceRowOf = [this](int32_t outputRow) {
        return static_cast<int32_t>(std::floor(static_cast<float>(outputRow) / verticalScale_));
    };
    const int32_t first = std::max(0, sourceRowOf(firstRow) - sourceMargin_);
    const int32_t end = std::min(inputHeight(), sourceRowOf(firstRow + rows) + 1 + sourceMargin_);
    if (!takeSourceRows(first, end))
        return false;
    band_.resize(static_cast<size_t>(rows) * rowBytes_);
    // The library maps source row n to output row n * scale - shift.
    const float shift = static_cast<float>(firstRow) - static_cast<float>(first) * verticalScale_;
    if (stbir_resize_subpixel(sourceBand_.data(), inputWidth(), end - first,
                              static_cast<int>(sourceRowBytes_), band_.data(), size_.width, rows,
                              static_cast<int>(rowBytes_), STBIR_TYPE_UINT8, source_.components(),
                              STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                              STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM,
                              STBIR_COLORSPACE_LINEAR, nullptr, horizontalScale_, verticalScale_,
                              0, shift) == 0)
        return false;
    bandFirst_ = firstRow;
    bandRows_ = rows;
    return true;
}

const uint8_t* ResizedRows::row(int32_t y)
{
    if (failed_ || y < 0 || y >= size_.height)
        return nullptr;
    if (y >= bandFirst_ + bandRows_) {
        failed_ = !resizeBand(y);
        if (failed_)
            return nullptr;
    }
    return band_.data() + static_cast<size_t>(y - bandFirst_) * rowBytes_;
}

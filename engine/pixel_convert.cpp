// Depth conversion of a PixelImage and the popularity palette builder.
#include "pixel_convert.h"

#include "input/reader_io.h"
#include "pixel_image.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// One slot of the colour histogram: a 16-bit colour and how many pixels have it.
struct ColourCount {
    uint32_t key;
    uint32_t count;
};

// One slot for each possible 16-bit packed colour, so a slot's index is its colour.
constexpr int kHistogramSize = 65536;
constexpr int kLargestPalette = 256;

// Colours of a paletted image by index. Indices at or beyond the palette's
// count read as black instead of reading past the entries: readers copy pixel
// bytes from files without checking them against the palette.
std::array<Rgb, 256> paletteColours(const Palette& palette)
{
    std::array<Rgb, 256> colours{};
    // An index byte reaches only 256 entries, so palette entries beyond that are never copied.
    const int32_t count = std::min(palette.count(), kLargestPalette);
    for (int32_t i = 0; i < count; ++i)
        colours[i] = Rgb{palette.entries()[i].red, palette.entries()[i].green, palette.entries()[i].blue};
    return colours;
}

// Reads one source row as red, green, blue triples.
class RowReader {
public:
    // For sources without a palette the table stays all black and is never read.
    explicit RowReader(const PixelImage& source)
        : source_(source), colours_(source.paletteSize() > 0 ? paletteColours(source.palette())
                                                             : std::array<Rgb, 256>{})
    {
    }

    void read(int32_t y, Rgb* out) const
    {
        const uint8_t* in = source_.row(y);
        const int32_t width = source_.width();
        // Depths other than 8, 16, 24 and 32 leave `out` untouched; convertTo rejects such sources
        // before reading any row.
        switch (source_.bitsPerPixel()) {
        case 8:
            if (source_.paletteSize() > 0) {
                for (int32_t x = 0; x < width; ++x)
                    out[x] = colours_[in[x]];
            } else {
                for (int32_t x = 0; x < width; ++x)
                    out[x] = Rgb{in[x], in[x], in[x]};
            }
            break;
        case 16:
            // 16-bit pixels are little-endian and come back with the three low bits of each
            // channel cleared.
            for (int32_t x = 0; x < width; ++x)
                out[x] = unpackRgb16(readLe16(in + 2 * x));
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x)
                out[x] = Rgb{in[3 * x], in[3 * x + 1], in[3 * x + 2]};
            break;
        case 32:
            for (int32_t x = 0; x < width; ++x)
                out[x] = Rgb{in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]};
            break;
        }
    }

private:
    const PixelImage& source_;
    std::array<Rgb, 256> colours_;
};

void writeRow(const Rgb* in, int32_t width, uint32_t bitsPerPixel, bool paletted,
              const Palette& palette, uint8_t* out)
{
    switch (bitsPerPixel) {
    case 8:
        // Palette indices come from the bracket search in lookup, which needs the palette's keys
        // set and sorted, as build leaves them.
        if (paletted) {
            for (int32_t x = 0; x < width; ++x)
                out[x] = palette.lookup(in[x].red, in[x].green, in[x].blue);
        } else {
            for (int32_t x = 0; x < width; ++x)
                out[x] = grayOf(in[x].red, in[x].green, in[x].blue);
        }
        break;
    case 16:
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t value = packRgb16(in[x].red, in[x].green, in[x].blue);
            out[2 * x] = static_cast<uint8_t>(value & 0xFF);
            out[2 * x + 1] = static_cast<uint8_t>(value >> 8);
        }
        break;
    case 24:
        for (int32_t x = 0; x < width; ++x) {
            out[3 * x] = in[x].red;
            out[3 * x + 1] = in[x].green;
            out[3 * x + 2] = in[x].blue;
        }
        break;
    case 32:
        for (int32_t x = 0; x < width; ++x) {
            // Alpha is written as 255 for every pixel, because the RGB rows carry no alpha.
            out[4 * x] = 255;
            out[4 * x + 1] = in[x].red;
            out[4 * x + 2] = in[x].green;
            out[4 * x + 3] = in[x].blue;
        }
        break;
    }
}

bool isSupportedDepth(uint32_t bitsPerPixel)
{
    return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// The histogram slot a pixel counts in.
uint16_t histogramKey(const uint8_t* pixel, uint32_t bitsPerPixel)
{
    // 8-bit pixels count as gray, so each lands on the slot of its value with equal channels. Any
    // other depth is read as 32-bit ARGB, skipping the alpha byte.
    switch (bitsPerPixel) {
    case 8:
        return packRgb16(pixel[0], pixel[0], pixel[0]);
    case 16:
        return readLe16(pixel);
    case 24:
        return packRgb16(pixel[0], pixel[1], pixel[2]);
    default:
        return packRgb16(pixel[1], pixel[2], pixel[3]);
    }
}

// Sorts by count, ascending. Which of several equally frequent colours make
// the palette depends on this exact partitioning, so it is kept as it is
// rather than replaced by std::sort.
void sortByCount(ColourCount* entries, int32_t lo, int32_t hi)
{
    for (;;) {
        // Partition around the middle element's count. The call recurses on the left part and
        // loops on the right part, so the recursion runs only on the left side.
        const uint32_t pivot = entries[(lo + hi) / 2].count;
        int32_t i = lo;
        int32_t j = hi;
        for (;;) {
            // The bounds keep both scans inside [lo, hi] even when every count equals the pivot.
            while (entries[i].count < pivot && i < hi)
                ++i;
            while (entries[j].count > pivot && j > lo)
                --j;
            if (i > j)
                break;
            std::swap(entries[i], entries[j]);
            ++i;
            --j;
            if (i > j)
                break;
        }
        // After the partition, entries lo..j hold counts no greater than the pivot and entries
        // i..hi hold counts no smaller than it.
        if (lo < j)
            sortByCount(entries, lo, j);
        if (i >= hi)
            return;
        lo = i;
    }
}

} // namespace

bool Palette::build(const uint8_t* pixels, uint32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t maxColours)
{
    release();
    if (pixels == nullptr || width < 1 || height < 1 || !isSupportedDepth(bitsPerPixel))
        return false;
    std::unique_ptr<ColourCount[]> histogram(new (std::nothrow) ColourCount[kHistogramSize]);
    if (!histogram)
        return false;
    // The key is set to the slot index before sorting, so each entry still knows its colour after
    // the sort moves it.
    for (int32_t k = 0; k < kHistogramSize; ++k)
        histogram[k] = ColourCount{static_cast<uint32_t>(k), 0};

    const size_t bytesPerPixel = bitsPerPixel / 8;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t p = 0; p < pixelCount; ++p)
        ++histogram[histogramKey(pixels + p * bytesPerPixel, bitsPerPixel)].count;

    // At least one pixel exists here, so distinct is at least 1. Capping the palette at distinct
    // keeps colours with no pixels out of it.
    const auto distinct = static_cast<int32_t>(std::count_if(
        histogram.get(), histogram.get() + kHistogramSize, [](const ColourCount& c) { return c.count != 0; }));
    sortByCount(histogram.get(), 0, kHistogramSize - 1);

    // For example, 300 distinct colours with maxColours 256 give the 256 most frequent, and 5
    // distinct colours give a palette of 5. A maxColours below 1 makes create fail.
    const int32_t colours = std::min(distinct, maxColours);
    if (!create(colours))
        return false;
    for (int32_t i = 0; i < colours; ++i) {
        // The ascending sort puts the most frequent colours at the end, so entry i takes the slot
        // i places from the top.
        const Rgb rgb = unpackRgb16(static_cast<uint16_t>(histogram[kHistogramSize - 1 - i].key));
        entries_[i] = PaletteEntry{rgb.red, rgb.green, rgb.blue, 255, 0};
    }
    histogram.reset();
    sortByKey();
    return true;
}

void Palette::sortByKey()
{
    for (int32_t k = 0; k < count_; ++k) {
        PaletteEntry& entry = entries_[k];
        // Red is the low byte and blue the high byte, so for example (1, 2, 3) gives 1 + 512 +
        // 196608 = 197121.
        entry.key = entry.red + 256u * entry.green + 65536u * entry.blue;
    }
    // Stable on purpose: equal keys never trade places.
    for (int32_t pass = 0; pass + 1 < count_; ++pass) {
        for (int32_t k = 0; k + 1 < count_; ++k) {
            if (entries_[k].key > entries_[k + 1].key)
                std::swap(entries_[k], entries_[k + 1]);
        }
    }
}

uint8_t Palette::lookup(uint8_t red, uint8_t green, uint8_t blue) const
{
    if (count_ < 1)
        return 0;
    const uint32_t wanted = red + 256u * green + 65536u * blue;
    // Index i is returned when wanted lies between the keys of its two neighbours. With keys 10,
    // 20, 30, 40, the value 25 gives 1. Palettes of one or two entries skip the loop.
    for (int32_t i = 1; i <= count_ - 2; ++i) {
        if (entries_[i - 1].key <= wanted && wanted <= entries_[i + 1].key)
            return static_cast<uint8_t>(i);
    }
    // With the same keys, 5 brackets nothing and gives 0, while 45 also brackets nothing and,
    // being above the first key, gives 3, the last index.
    return static_cast<uint8_t>(wanted > entries_[0].key ? count_ - 1 : 0);
}

bool PixelImage::convertTo(PixelImage& target, uint32_t bitsPerPixel, int32_t paletteSize) const
{
    // Converting into itself is refused, because allocate would release the source's own pixels
    // first.
    if (width_ < 1 || height_ < 1 || &target == this)
        return false;
    const bool toGray = bitsPerPixel == 8 && paletteSize == 0;
    const bool toPalette = bitsPerPixel == 8 && paletteSize >= 1;
    // An 8-bit source counts as the same form only when it is gray for a gray target, or paletted
    // for a paletted target.
    const bool alreadyInForm = (toGray && bitsPerPixel_ == 8 && paletteSize_ == 0) ||
                               (toPalette && bitsPerPixel_ == 8 && paletteSize_ > 0) ||
                               (bitsPerPixel != 8 && bitsPerPixel == bitsPerPixel_);
    if (alreadyInForm)
        return target.copyFrom(*this);

    // One byte indexes at most 256 colours, so larger palettes are capped.
    const int32_t targetPaletteSize = toPalette ? std::min(paletteSize, kLargestPalette) : paletteSize;
    if (!target.allocate(width_, height_, bitsPerPixel, targetPaletteSize))
        return false;
    // The source depth is checked only after the target has been allocated, so the target is
    // emptied again on failure.
    if (!isSupportedDepth(bitsPerPixel_)) {
        target.release();
        return false;
    }
    if (toPalette) {
        if (!target.palette_.build(pixels(), bitsPerPixel_, width_, height_, targetPaletteSize)) {
            target.release();
            return false;
        }
        // Every index written is below the built count; keep the two in step.
        target.paletteSize_ = target.palette_.count();
    }

    const RowReader reader(*this);
    // Every conversion passes through RGB, one row at a time, using this single reused buffer.
    std::vector<Rgb> rgbRow(static_cast<size_t>(width_));
    for (int32_t y = 0; y < height_; ++y) {
        reader.read(y, rgbRow.data());
        writeRow(rgbRow.data(), width_, bitsPerPixel, toPalette, target.palette_, target.row(y));
    }
    target.flush();
    return true;
}

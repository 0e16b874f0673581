// The engine's raster: rows of 8-bit gray or palette indices, 16-bit packed
// colour, 24-bit RGB or 32-bit ARGB, top row first, no padding between rows,
// held in a file-backed PixelStore.
#pragma once

#include "pixel_store.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t extra;
    // red + green * 256 + blue * 65536; kept by the palette builder only.
    uint32_t key;
};
static_assert(sizeof(PaletteEntry) == 8, "palette entries are 8 bytes");

class Palette {
public:
    // Releases, then makes room for `count` entries (left uninitialised for
    // the reader to fill). False, with nothing held, for count < 1 or no memory.
    bool create(int32_t count);
    bool release();
    PaletteEntry* entries() { return entries_.get(); }
    const PaletteEntry* entries() const { return entries_.get(); }
    int32_t count() const { return count_; }

    // Rebuilds this palette from the most frequent 16-bit colours of an image
    // without palette (popularity quantiser), in ascending key order.
    bool build(const uint8_t* pixels, uint32_t bitsPerPixel, int32_t width, int32_t height,
               int32_t maxColours);
    // Sets every key from its colour and sorts the entries by key, stably.
    void sortByKey();
    // The first index whose neighbours' keys enclose the colour's key: a
    // bracket search in key order, not a nearest-colour search.
    uint8_t lookup(uint8_t red, uint8_t green, uint8_t blue) const;

private:
    std::unique_ptr<PaletteEntry[]> entries_;
    int32_t count_ = 0;
};

class PixelImage {
public:
    PixelImage() = default;
    ~PixelImage() { release(); }
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    // Releases, then builds a zero-filled block. bitsPerPixel is 8, 16, 24 or
    // 32; with 8, paletteSize 0 means gray and n > 0 a palette of n entries.
    // Fails, leaving the image empty, for sizes below 1, blocks above
    // 2147483647 bytes, other depths, a negative paletteSize or no store.
    bool allocate(int32_t width, int32_t height, uint32_t bitsPerPixel, int32_t paletteSize);
    // Deletes the backing file and empties the image. Always true.
    bool release();
    // Makes this image an exact copy of `source` (pixels and palette).
    bool copyFrom(const PixelImage& source);
    // Writes this picture into `target` at another depth; see pixel_convert.cpp.
    bool convertTo(PixelImage& target, uint32_t bitsPerPixel, int32_t paletteSize) const;
    // Schedules the whole block's write-back to its file.
    void flush();
    // Gives back the memory of rows 0 to row - 1 for a consumer that has
    // used them up; they read as zero afterwards.
    void discardRowsBefore(int32_t row) { store_.releaseFront(static_cast<size_t>(row) * rowBytes()); }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t bitsPerPixel() const { return bitsPerPixel_; }
    int32_t paletteSize() const { return paletteSize_; }
    uint8_t* pixels() const { return store_.data(); }
    uint8_t* row(int32_t y) const { return store_.data() + static_cast<size_t>(y) * rowBytes(); }
    size_t rowBytes() const { return static_cast<size_t>(width_) * (bitsPerPixel_ / 8); }
    size_t byteSize() const { return store_.size(); }
    Palette& palette() { return palette_; }
    const Palette& palette() const { return palette_; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t bitsPerPixel_ = 0;
    int32_t paletteSize_ = 0;
    PixelStore store_;
    Palette palette_;
};

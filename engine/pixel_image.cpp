/*
 * Allocates, frees and copies the pixel block and palette of a PixelImage. allocate first checks
 * the size, the depth and the palette size, then creates the palette and then the file-backed
 * store, and records the dimensions last. A failed call therefore leaves the image empty after its
 * opening release. copyFrom reallocates in the source's form, copies the pixel bytes and palette
 * entries, and schedules write-back.
 */
#include "pixel_image.h"

#include <cstring>
#include <new>

namespace {

constexpr uint64_t kLargestBlock = 2147483647;

uint32_t bytesPerPixel(uint32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8:
    case 16:
    case 24:
    case 32:
        return bitsPerPixel / 8;
    default:
        return 0;
    }
}

} // namespace

bool Palette::create(int32_t count)
{
    release();
    if (count < 1)
        return false;
    entries_.reset(new (std::nothrow) PaletteEntry[static_cast<size_t>(count)]);
    if (!entries_)
        return false;
    count_ = count;
    return true;
}

bool Palette::release()
{
    entries_.reset();
    count_ = 0;
    return true;
}

bool PixelImage::allocate(int32_t width, int32_t height, uint32_t bitsPerPixel, int32_t paletteSize)
{
    release();
    const uint32_t bytes = bytesPerPixel(bitsPerPixel);
    if (width < 1 || height < 1 || bytes == 0)
        return false;
    // The product is taken in 64 bits so that it cannot wrap before the check. For example, 50000
    // × 50000 × 4 = 10^10, which is rejected.
    const uint64_t blockSize = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytes;
    if (blockSize > kLargestBlock)
        return false;
    // A palette size has meaning only at 8 bits; other depths force it to 0.
    if (bitsPerPixel != 8)
        paletteSize = 0;
    if (paletteSize < 0)
        return false;
    if (paletteSize > 0 && !palette_.create(paletteSize))
        return false;
    if (!store_.create(static_cast<size_t>(blockSize), kPixelStorePrefix)) {
        // This also frees the palette created just above.
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    paletteSize_ = paletteSize;
    return true;
}

bool PixelImage::release()
{
    store_.release();
    palette_.release();
    width_ = 0;
    height_ = 0;
    bitsPerPixel_ = 0;
    paletteSize_ = 0;
    return true;
}

bool PixelImage::copyFrom(const PixelImage& source)
{
    if (&source == this)
        return width_ > 0 && height_ > 0;
    if (source.width_ < 1 || source.height_ < 1) {
        release();
        return false;
    }
    if (!allocate(source.width_, source.height_, source.bitsPerPixel_, source.paletteSize_))
        return false;
    std::memcpy(pixels(), source.pixels(), byteSize());
    if (paletteSize_ > 0)
        std::memcpy(palette_.entries(), source.palette_.entries(),
                    static_cast<size_t>(paletteSize_) * sizeof(PaletteEntry));
    flush();
    return true;
}

void PixelImage::flush()
{
    store_.flush(nullptr, 0);
}

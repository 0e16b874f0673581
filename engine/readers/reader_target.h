// Steps every decode shares: getting the target image into the file's shape
// and the report that ends it.
#pragma once

#include "pixel_image.h"
#include "progress.h"

#include <algorithm>
#include <cstdint>

// Keeps `target` when it already has this shape (its pixels are then written
// over), else allocates it. False for sizes beyond a signed 32-bit count or a
// failed allocation.
inline bool prepareTarget(PixelImage& target, uint32_t width, uint32_t height,
                          uint32_t bitsPerPixel, int32_t paletteSize)
{
    if (width > INT32_MAX || height > INT32_MAX)
        return false;
    const auto columns = static_cast<int32_t>(width);
    const auto rows = static_cast<int32_t>(height);
    const bool sameShape = target.bitsPerPixel() == bitsPerPixel &&
                           target.paletteSize() == paletteSize && target.width() == columns &&
                           target.height() == rows;
    return sameShape || target.allocate(columns, rows, bitsPerPixel, paletteSize);
}

// The last report of a decode: the final row, at 100 percent.
inline void reportLastRow(ProgressCallback progress, uint32_t height)
{
    const auto rows = static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX));
    reportRowProgress(progress, kProgressDecoding, rows - 1, rows);
}

// A picture as the rate-distortion encoder takes it: YCbCr (or gray)
// component planes, before any chroma subsampling, so that the encoder can
// choose the subsampling after looking at the colour. A source that decodes
// to planes of its own (HEIF's YCbCr, possibly with chroma already at half
// size) can fill them directly and skip RGB.
#pragma once

#include "output/row_source.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ComponentPlane {
    int32_t width = 0;
    int32_t height = 0;
    // One pointer a row, `width` samples each; the samples live in the
    // picture's storage.
    std::vector<const uint8_t*> rows;
};

struct YccPlanes {
    int32_t width = 0;
    int32_t height = 0;
    // Y, Cb, Cr, or Y alone. Chroma planes are the picture's size or half
    // of it (rounded up) across, down or both.
    std::vector<ComponentPlane> planes;
    // Shared, so that a sample of the rows can point into the same samples.
    std::shared_ptr<const std::vector<uint8_t>> storage;

    int components() const { return static_cast<int>(planes.size()); }

    // The target-size search's sample (size_sample.h) as a picture of its
    // own, pointing into the same samples.
    YccPlanes sampledColumns() const;
};

// Reads every row of `rows` and converts them with libjpeg's integer
// formulas: RGB to YCbCr, or gray as it is, then libjpeg's smoothing
// (0 to 100) at full size. False when a row could not be read.
bool readYccPlanes(RowSource& rows, int smoothing, YccPlanes& planes);

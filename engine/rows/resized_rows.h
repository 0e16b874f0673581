// Smaller pictures: the size a picture gets inside a box, and the rows of
// another row source filtered down to that size as they come.
#pragma once

#include "rows/row_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// `picture` shrunk to fit inside maxWidth x maxHeight (0 leaves a side
// free), keeping its aspect ratio; never enlarged, never below 1 x 1. The
// side that binds takes the box's value exactly.
PictureSize fitInside(PictureSize picture, int32_t maxWidth, int32_t maxHeight);

// The rows of `source` resized to `size` (no larger than the source) with a
// Catmull-Rom filter, after a box average by a whole factor where the
// picture shrinks by 4 or more. Holds the few source rows the filter
// reaches and one output row, never the whole picture; rows are read in
// order.
class ResizedRows final : public RowSource {
public:
    ResizedRows(RowSource& source, PictureSize size);

    int32_t width() const override { return size_.width; }
    int32_t height() const override { return size_.height; }
    int components() const override { return source_.components(); }
    const uint8_t* row(int32_t y) override;

    // One side of the filter: output pixel i is the sum of weights[i * taps
    // + k] times input pixel first[i] + k, for k below taps.
    struct Taps {
        int32_t taps = 0;
        std::vector<int32_t> first;
        std::vector<float> weights;
    };
    // The weights stb_image_resize gives a Catmull-Rom shrink from
    // `inputSize` to `outputSize` at `scale` (at most 1), the picture's edge
    // pixels standing in for those beyond it.
    static Taps catmullRomTaps(int32_t inputSize, int32_t outputSize, float scale);

private:
    // The filter's input: the source, or the source box-averaged.
    int32_t inputWidth() const;
    int32_t inputHeight() const;
    // Input row y, read on from the source; null when the source failed.
    const uint8_t* inputRow(int32_t y);
    bool boxAverageRow(int32_t y, uint8_t* out);
    bool makeRow(int32_t y);

    RowSource& source_;
    PictureSize size_;
    int32_t boxSide_;
    std::vector<uint32_t> boxSums_;
    size_t inputRowBytes_;
    Taps across_;
    Taps down_;
    // The input rows the filter reaches, input row y at y % down_.taps.
    std::vector<uint8_t> inputRows_;
    int32_t inputRead_ = 0;
    // The filter's columns summed down, before they are summed across.
    std::vector<float> columns_;
    std::vector<uint8_t> row_;
    int32_t rowMade_ = -1;
    bool failed_ = false;
};

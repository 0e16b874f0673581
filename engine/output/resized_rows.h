// Smaller pictures: the size a picture gets inside a box, and the rows of
// another row source filtered down to that size as they come.
#pragma once

#include "output/row_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// `picture` shrunk to fit inside maxWidth x maxHeight (0 leaves a side
// free), keeping its aspect ratio; never enlarged, never below 1 x 1. The
// side that binds takes the box's value exactly.
PictureSize fitInside(PictureSize picture, int32_t maxWidth, int32_t maxHeight);

// The rows of `source` resized to `size` (no larger than the source) with a
// Catmull-Rom filter, after a box average by a whole factor where the
// picture shrinks by 4 or more. Holds a band of source rows and a band of
// output rows, never the whole picture.
class ResizedRows final : public RowSource {
public:
    ResizedRows(RowSource& source, PictureSize size);

    int32_t width() const override { return size_.width; }
    int32_t height() const override { return size_.height; }
    int components() const override { return source_.components(); }
    const uint8_t* row(int32_t y) override;

private:
    // The filter's input: the source, or the source box-averaged.
    int32_t inputWidth() const;
    int32_t inputHeight() const;
    bool takeSourceRows(int32_t first, int32_t end);
    bool boxAverageRow(int32_t y, uint8_t* out);
    bool resizeBand(int32_t firstRow);

    RowSource& source_;
    PictureSize size_;
    int32_t boxSide_;
    std::vector<uint32_t> boxSums_;
    float verticalScale_;
    float horizontalScale_;
    int32_t sourceMargin_;
    size_t sourceRowBytes_;
    size_t rowBytes_;
    // Source rows [sourceFirst_, sourceEnd_), in order.
    std::vector<uint8_t> sourceBand_;
    int32_t sourceFirst_ = 0;
    int32_t sourceEnd_ = 0;
    // Output rows [bandFirst_, bandFirst_ + bandRows_).
    std::vector<uint8_t> band_;
    int32_t bandFirst_ = -1;
    int32_t bandRows_ = 0;
    bool failed_ = false;
};

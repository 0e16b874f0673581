// A picture's rows as the default encoder takes them: Y, Cb and Cr (or Y
// alone) at full size, after smoothing, handed over one at a time from the
// top, while the reader may still be decoding the rows further down.
#pragma once

#include "rows/row_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class YccRows {
public:
    virtual ~YccRows() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // 3 (Y, Cb, Cr) or 1 (Y).
    virtual int components() const = 0;
    // The next row's components, `width` samples each, valid until the
    // next call. False when the picture could not be read.
    virtual bool next(const uint8_t* components[3]) = 0;
};

// The rows of a gray or RGB row source, converted with libjpeg's integer
// formulas and smoothed with libjpeg's full-size smoothing (0 to 100). It
// keeps three converted rows: the one handed over and its neighbours.
class ConvertedYccRows final : public YccRows {
public:
    ConvertedYccRows(RowSource& source, int smoothing);

    int32_t width() const override { return source_.width(); }
    int32_t height() const override { return source_.height(); }
    int components() const override { return components_; }
    bool next(const uint8_t* components[3]) override;

private:
    // Converts source row y into slot y % 3; false when it could not be read.
    bool convert(int32_t y);
    uint8_t* slot(int32_t y, int component);
    // The work on one row's samples, compiled for the baseline processor
    // and for AVX2.
    void convertSamples(const uint8_t* pixels, int32_t y);
    void convertSamplesWithAvx2(const uint8_t* pixels, int32_t y);
    void smooth(int32_t y, const uint8_t* components[3]);
    void smoothWithAvx2(int32_t y, const uint8_t* components[3]);

    RowSource& source_;
    const int smoothing_;
    const int components_;
    const size_t stride_;
    // Three converted rows a component, each with a copy of its edge
    // sample either side, so that the smoothing needs no edge cases; and
    // the smoothed row handed over.
    std::vector<uint8_t> converted_;
    std::vector<uint8_t> smoothed_;
    int32_t nextRow_ = 0;
};

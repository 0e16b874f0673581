// The component rows libjpeg makes of RGB or gray rows before its DCT: its
// colour conversion, smoothing, 2x2 downsampling and edge padding, done
// here and handed to libjpeg as raw data (jpeg_write_raw_data).
//
// Why not let libjpeg do it: with smoothing on (the default, 10),
// libjpeg-turbo smooths in plain C, one sample at a time, and then skips
// its vectorised downsampling, and its context rows cost a copy of every
// row. These are the same integer formulas with the same rounding, written
// so that the compiler vectorises them, so the output bytes do not change:
// a test compares them with libjpeg's own for every case below.
//
// Colour rows become Y at full size and Cb, Cr at half size both ways
// (libjpeg's defaults, 16 rows a band); gray rows stay one component
// (8 rows a band). Every row is padded to whole DCT blocks, and the last
// band to whole blocks down, as libjpeg pads them.
#pragma once

#include "rows/row_source.h"

#include <array>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

// How libjpeg lays out a picture's component rows: in bands (its iMCU
// rows) of whole blocks.
struct JpegLayout {
    int32_t width;
    int32_t height;
    int components; // 3 (Y, Cb, Cr) or 1 (gray)

    // Picture rows a band covers.
    int32_t bandRows() const { return components == 3 ? 16 : 8; }
    int32_t bands() const { return (height + bandRows() - 1) / bandRows(); }
    // Samples a row of a component holds: whole blocks.
    int32_t componentWidth(int component) const
    {
        return component == 0 ? (width + 7) / 8 * 8 : ((width + 1) / 2 + 7) / 8 * 8;
    }
    // Rows a band holds of a component.
    int32_t componentRows(int component) const { return component == 0 ? bandRows() : 8; }
};

// Component rows of a picture as jpeg_write_raw_data takes them, one band
// at a time from the top.
class JpegBands {
public:
    explicit JpegBands(const JpegLayout& layout) : layout_(layout) {}
    virtual ~JpegBands() = default;

    const JpegLayout& layout() const { return layout_; }
    // Makes the next band, from band 0 on. False when it could not be made.
    virtual bool nextBand() = 0;
    // The band made last.
    virtual JSAMPIMAGE band() = 0;

private:
    JpegLayout layout_;
};

class JpegPlanes final : public JpegBands {
public:
    // `smoothing`: libjpeg's smoothing factor, 0 to 100.
    JpegPlanes(RowSource& source, int smoothing);
    JpegPlanes(const JpegPlanes&) = delete;
    JpegPlanes& operator=(const JpegPlanes&) = delete;

    // False when a source row could not be read.
    bool nextBand() override;
    JSAMPIMAGE band() override { return componentRows_.data(); }

private:
    struct Converted {
        uint8_t* luma;
        uint8_t* blue;
        uint8_t* red;
    };

    // Converted picture row y, where rows above and below the picture are
    // its first and last; converts the rows up to it that are not yet.
    bool convertedRow(int32_t y, Converted& row);
    // Where converted row y is kept, past its left padding.
    Converted ringRow(int32_t y);
    void makeBand();
    void makeBandWithAvx2();
    void makeLumaRow(int32_t y, uint8_t* out);
    void makeChromaRow(int32_t chromaRow, Converted& out);

    RowSource& source_;
    bool colour_;
    int smoothing_;
    int32_t lumaWidth_;
    int32_t chromaWidth_;
    // Converted rows are `stride_` apart: one sample of padding on the left
    // and enough on the right for the widest component, all copies of the
    // picture's edge, so that the smoothing needs no edge cases.
    size_t stride_;
    int32_t nextToConvert_ = 0;
    int32_t nextBand_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> converted_; // a ring of kRingRows rows of each component
    std::vector<uint8_t> bandSamples_;
    std::vector<JSAMPROW> rowPointers_;
    std::array<JSAMPARRAY, 3> componentRows_{};
};

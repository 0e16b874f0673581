// The decoded picture as the JPEG encoder takes it: upright, in gray or RGB,
// transparency composited over the background.
//
// Rows are read from the picture while its reader may still be decoding it.
// A picture that stands as stored (orientation 1 or 2) is handed over row by
// row as the reader finishes them, and rows already encoded are given back;
// one that must be turned or flipped waits for the whole picture and is read
// across in bands, so that every source row is touched once per band of
// output rows rather than once per output row.
#pragma once

#include "input/picture_facts.h"
#include "rows/row_source.h"
#include "pixel_image.h"
#include "velmora/vocabulary.h"

#include <cstdint>
#include <memory>
#include <vector>

class DecodedRows;

// The size of a picture of size `stored` once Exif `orientation` has turned
// it: the sides swap for the quarter turns (5 to 8). Swapping back is the
// same step.
PictureSize uprightSize(PictureSize stored, int orientation);

class OutputRows final : public RowSource {
public:
    // `rows`, when given, tells which rows of `image` the reader has finished.
    // gray asks for one component; a gray source always gives one. With
    // `mayChangePicture`, rows are converted in their own bytes where they
    // fit, and rows already encoded are given back.
    OutputRows(PixelImage& image, const PictureFacts& facts, bool gray, RgbColour background,
               DecodedRows* rows, bool mayChangePicture);

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    int components() const override { return components_; }
    const uint8_t* row(int32_t y) override;

    // Exif orientation in force (1 to 8).
    int orientation() const { return orientation_; }

private:
    // Converts source row y to the output's pixel form, in place when it
    // fits in the row's own bytes, else into rowBuffer_.
    const uint8_t* normalisedRow(int32_t y);
    bool normalisesInPlace() const;
    bool prepareWholePicture();
    void gatherBand(int32_t firstRow);
    // The row from right to left.
    const uint8_t* mirrored(const uint8_t* row);

    PixelImage& image_;
    DecodedRows* rows_;
    const PictureFacts& facts_;
    RgbColour background_;
    bool mayChangePicture_;
    int components_;
    int orientation_;
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> rowBuffer_;
    std::vector<uint8_t> mirrorBuffer_;
    // Turned pictures: the whole normalised source, and a band of output rows.
    PixelImage normalised_;
    const PixelImage* whole_ = nullptr;
    bool wholeFailed_ = false;
    std::vector<uint8_t> band_;
    int32_t bandFirst_ = -1;
    int32_t bandRows_ = 0;
};

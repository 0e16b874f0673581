/*
 * Turns a decoded PixelImage into the rows the JPEG writer encodes: 8-bit gray or 24-bit RGB,
 * composited over a background colour when the picture has alpha, and turned upright by its
 * orientation. Orientations 1 and 2 are served row by row as the reader finishes them, waiting on
 * DecodedRows and handing encoded rows back when the picture may be changed. The other
 * orientations need the whole picture: prepareWholePicture waits for the decode's end and
 * normalises it once, in place or into a converted copy. Orientations 3 and 4 then read rows from
 * the bottom, and 5 to 8 gather bands of output rows from source columns.
 */
#include "rows/output_rows.h"

#include "rows/decoded_rows.h"
#include "pixel_convert.h"

#include <algorithm>
#include <cstring>

namespace {

// Output rows gathered per pass over a turned picture: each pass reads a
// run of this many pixels from every source row.
constexpr int32_t kBandRows = 64;

// Colour over background, rounded to nearest: premultiplied colour already
// holds its share of alpha.
inline uint8_t composite(unsigned colour, unsigned alpha, unsigned background, bool premultiplied)
{
    // The background's share is what alpha leaves uncovered; for example colour 200, alpha 128 and
    // background 255, not premultiplied, give (25600 + 32385 + 127) / 255 = 227.
    const unsigned behind = background * (255 - alpha);
    if (premultiplied)
        return static_cast<uint8_t>(std::min(255u, colour + (behind + 127) / 255));
    return static_cast<uint8_t>((colour * alpha + behind + 127) / 255);
}

// One band of output rows of a transposed picture: output row firstRow + k
// is source column firstRow + k (columnsForward) or width - 1 - that, read
// from the top (fromTop) or from the bottom.
struct Turn {
    const PixelImage& source;
    uint8_t* band;
    size_t outRowBytes;
    int32_t firstRow;
    int32_t rows;
    bool fromTop;
    bool columnsForward;
};

// Source rows are taken a tile at a time, so that each output row of the
// band is written in runs of a tile's pixels rather than one pixel a line.
template <size_t Pixel>
void gather(const Turn& turn)
{
    constexpr int32_t kTileRows = 16;
    const int32_t sourceRows = turn.source.height();
    const int32_t sourceColumns = turn.source.width();
    const uint8_t* tile[kTileRows];
    for (int32_t top = 0; top < sourceRows; top += kTileRows) {
        // The last tile holds whatever rows remain, fewer than kTileRows when the height is not a
        // multiple of it.
        const int32_t count = std::min(kTileRows, sourceRows - top);
        for (int32_t t = 0; t < count; ++t)
            tile[t] = turn.source.row(top + t);
        for (int32_t k = 0; k < turn.rows; ++k) {
            const int32_t sx = turn.columnsForward ? turn.firstRow + k
                                                   : sourceColumns - 1 - turn.firstRow - k;
            const size_t offset = static_cast<size_t>(sx) * Pixel;
            uint8_t* out = turn.band + static_cast<size_t>(k) * turn.outRowBytes;
            for (int32_t t = 0; t < count; ++t) {
                const int32_t sy = top + t;
                // The source row becomes the output column: counted from the left when read from
                // the top, from the right otherwise.
                const int32_t x = turn.fromTop ? sy : sourceRows - 1 - sy;
                std::memcpy(out + static_cast<size_t>(x) * Pixel, tile[t] + offset, Pixel);
            }
        }
    }
}

bool turnsQuarter(int orientation)
{
    // Orientations 5 to 8 swap the picture's width and height; 1 to 4 keep them.
    return orientation >= 5 && orientation <= 8;
}

} // namespace

PictureSize uprightSize(PictureSize stored, int orientation)
{
    return turnsQuarter(orientation) ? PictureSize{stored.height, stored.width} : stored;
}

OutputRows::OutputRows(PixelImage& image, const PictureFacts& facts, bool gray,
                       RgbColour background, DecodedRows* rows, bool mayChangePicture)
    : image_(image), rows_(rows), facts_(facts), background_(background),
      mayChangePicture_(mayChangePicture),
      components_(gray || facts.gray ? 1 : 3),
      orientation_(facts.orientation >= 1 && facts.orientation <= 8 ? facts.orientation : 1),
      width_(turnsQuarter(orientation_) ? image.height() : image.width()),
      height_(turnsQuarter(orientation_) ? image.width() : image.height())
{
}

bool OutputRows::normalisesInPlace() const
{
    const uint32_t depth = image_.bitsPerPixel();
    // In place only when the picture may be changed and no output pixel is wider than its input:
    // gray from any depth, or RGB from 24 or 32 bits; 8- or 16-bit input to RGB would overrun, so
    // it uses rowBuffer_.
    if (!mayChangePicture_)
        return false;
    return components_ == 1 || depth == 24 || depth == 32;
}

const uint8_t* OutputRows::normalisedRow(int32_t y)
{
    uint8_t* in = image_.row(y);
    const int32_t width = image_.width();
    const uint32_t depth = image_.bitsPerPixel();
    const bool gray = components_ == 1;
    // Rows already in the output layout are returned untouched, with no copy.
    if (depth == 8 && image_.paletteSize() == 0 && gray)
        return in;
    if (depth == 24 && !gray)
        return in;

    uint8_t* out = in;
    if (!normalisesInPlace()) {
        rowBuffer_.resize(static_cast<size_t>(width) * static_cast<size_t>(components_));
        out = rowBuffer_.data();
    }
    const PaletteEntry* palette = image_.paletteSize() > 0 ? image_.palette().entries() : nullptr;
    const int32_t paletteCount = image_.paletteSize() > 0 ? image_.palette().count() : 0;
    const bool alpha = depth == 32 && facts_.alpha;
    // Writing forward never overtakes reading: an output pixel is never
    // wider than the input pixel it comes from.
    for (int32_t x = 0; x < width; ++x) {
        uint8_t red = 0, green = 0, blue = 0;
        switch (depth) {
        case 8:
            if (palette != nullptr) {
                // A palette index at or beyond the palette's count gives black.
                if (in[x] < paletteCount) {
                    red = palette[in[x]].red;
                    green = palette[in[x]].green;
                    blue = palette[in[x]].blue;
                }
            } else {
                red = green = blue = in[x];
            }
            break;
        case 16: {
            // A 16-bit pixel is stored low byte first.
            const Rgb colour = unpackRgb16(static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8));
            red = colour.red;
            green = colour.green;
            blue = colour.blue;
            break;
        }
        case 24:
            red = in[3 * x];
            green = in[3 * x + 1];
            blue = in[3 * x + 2];
            break;
        case 32: {
            const uint8_t* pixel = in + 4 * x;
            // 32-bit pixels are alpha first, then red, green and blue.
            if (alpha) {
                const bool premultiplied = facts_.alphaPremultiplied;
                red = composite(pixel[1], pixel[0], background_.red, premultiplied);
                green = composite(pixel[2], pixel[0], background_.green, premultiplied);
                blue = composite(pixel[3], pixel[0], background_.blue, premultiplied);
            } else {
                red = pixel[1];
                green = pixel[2];
                blue = pixel[3];
            }
            break;
        }
        }
        if (gray) {
            out[x] = grayOf(red, green, blue);
        } else {
            out[3 * x] = red;
            out[3 * x + 1] = green;
            out[3 * x + 2] = blue;
        }
    }
    return out;
}

bool OutputRows::prepareWholePicture()
{
    // The outcome of the first call is kept: later calls neither wait nor convert again.
    if (whole_ != nullptr || wholeFailed_)
        return whole_ != nullptr;
    // A failed decode fails every later row too.
    wholeFailed_ = rows_ != nullptr && !rows_->waitForEnd();
    if (wholeFailed_)
        return false;
    if (normalisesInPlace()) {
        // Each row is rewritten in place, so whole_ is then read with components_ bytes a pixel
        // whatever the image's depth.
        for (int32_t y = 0; y < image_.height(); ++y)
            normalisedRow(y);
        whole_ = &image_;
    } else {
        wholeFailed_ = !image_.convertTo(normalised_, components_ == 1 ? 8 : 24, 0);
        whole_ = wholeFailed_ ? nullptr : &normalised_;
    }
    return whole_ != nullptr;
}

// Output row y of a transposed picture is source column y (orientations 5
// and 6) or width - 1 - y (7 and 8), read from the top (5 and 8) or from the
// bottom (6 and 7).
void OutputRows::gatherBand(int32_t firstRow)
{
    // The last band may be shorter than kBandRows, e.g. 100 output rows give bands of 64 and 36.
    const int32_t rows = std::min(kBandRows, height_ - firstRow);
    const size_t outRowBytes = static_cast<size_t>(width_) * static_cast<size_t>(components_);
    // Sized for a full band whatever its rows, so the buffer keeps its size from band to band.
    band_.resize(outRowBytes * static_cast<size_t>(kBandRows));
    const Turn turn{*whole_, band_.data(), outRowBytes, firstRow, rows,
                    orientation_ == 5 || orientation_ == 8, orientation_ == 5 || orientation_ == 6};
    if (components_ == 3)
        gather<3>(turn);
    else
        gather<1>(turn);
    bandFirst_ = firstRow;
    bandRows_ = rows;
}

const uint8_t* OutputRows::mirrored(const uint8_t* row)
{
    const size_t pixel = static_cast<size_t>(components_);
    mirrorBuffer_.resize(static_cast<size_t>(width_) * pixel);
    // The mirrored row lives in mirrorBuffer_ and holds only until the next mirrored call.
    for (int32_t x = 0; x < width_; ++x)
        std::memcpy(&mirrorBuffer_[static_cast<size_t>(width_ - 1 - x) * pixel],
                    row + static_cast<size_t>(x) * pixel, pixel);
    return mirrorBuffer_.data();
}

const uint8_t* OutputRows::row(int32_t y)
{
    if (y < 0 || y >= height_)
        return nullptr;
    const size_t pixel = static_cast<size_t>(components_);
    if (rows_ != nullptr)
        rows_->rowTaken(y, height_);
    if (orientation_ <= 2) {
        if (rows_ != nullptr) {
            // Row y - 1 is handed to rowEncoded, which gives rows back in batches; skipped when
            // the picture must stay whole.
            if (y > 0 && mayChangePicture_)
                rows_->rowEncoded(y - 1);
            // False when the decode ended without this row.
            if (!rows_->waitForRow(y))
                return nullptr;
        }
        const uint8_t* normalised = normalisedRow(y);
        // Orientation 2 is the stored row mirrored left to right.
        return orientation_ == 1 ? normalised : mirrored(normalised);
    }
    if (!prepareWholePicture())
        return nullptr;
    if (!turnsQuarter(orientation_)) {
        // Orientations 3 and 4 read the rows bottom up; 4 keeps them as stored, 3 mirrors them
        // too.
        const uint8_t* source = whole_->row(height_ - 1 - y);
        return orientation_ == 4 ? source : mirrored(source);
    }
    // A band is gathered only when y falls outside the current one, so a writer asking in order
    // rebuilds it once every kBandRows rows.
    if (y < bandFirst_ || y >= bandFirst_ + bandRows_)
        gatherBand(y);
    // The returned row stays valid until the next band is gathered.
    return band_.data() + static_cast<size_t>(y - bandFirst_) * static_cast<size_t>(width_) * pixel;
}

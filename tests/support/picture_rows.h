// A test picture handed to the encoder row by row, as the engine's row
// sources hand theirs; given `readableRows`, it fails (gives no row) from
// that row on, as a damaged source does.
#pragma once

#include "image_fixtures.h"
#include "rows/row_source.h"

#include <cstdint>

class PictureRows final : public RowSource {
public:
    explicit PictureRows(const TestPicture& picture, int32_t readableRows = INT32_MAX)
        : picture_(picture), readableRows_(readableRows)
    {
    }
    int32_t width() const override { return picture_.width; }
    int32_t height() const override { return picture_.height; }
    int components() const override { return picture_.channels; }
    const uint8_t* row(int32_t y) override { return y < readableRows_ ? picture_.row(y) : nullptr; }

private:
    const TestPicture& picture_;
    int32_t readableRows_;
};

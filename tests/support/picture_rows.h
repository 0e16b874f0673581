// A test picture handed to the encoder row by row, as the engine's row
// sources hand theirs.
#pragma once

#include "image_fixtures.h"
#include "row_source.h"

class PictureRows final : public RowSource {
public:
    explicit PictureRows(const TestPicture& picture) : picture_(picture) {}
    int32_t width() const override { return picture_.width; }
    int32_t height() const override { return picture_.height; }
    int components() const override { return picture_.channels; }
    const uint8_t* row(int32_t y) override { return picture_.row(y); }

private:
    const TestPicture& picture_;
};

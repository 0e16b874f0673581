// Rows on their way to the JPEG encoder: 8-bit gray or 24-bit RGB, handed
// over one at a time from the top.
#pragma once

#include <cstdint>

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // 1 (gray) or 3 (red, green, blue).
    virtual int components() const = 0;
    // Row y, asked for in order from 0. The bytes stay valid until the next
    // call. Null when the picture could not be read.
    virtual const uint8_t* row(int32_t y) = 0;
};

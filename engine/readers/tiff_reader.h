// TIFF through libtiff's RGBA image reader, band by band: the first image of the file,
// whatever its photometric interpretation, bit depth, palette or
// compression, becomes a 24-bit picture with its top row first; alpha is
// dropped without composing. Open refuses what libtiff cannot open or a
// width or height of 0; decode fails when libtiff cannot read the picture
// (for example a compression scheme it was built without). libtiff's
// messages are discarded for the whole process.
#pragma once

#include "pixel_image.h"
#include "progress.h"

#include <cstdint>

struct tiff;

class TiffReader {
public:
    TiffReader() = default;
    ~TiffReader() { close(); }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    // 1 when libtiff opens the file and its first image has a size; 0 leaves
    // the reader closed.
    int open(const char* path, PixelImage& target, ProgressCallback progress);
    // Fills the target (24 bits, top row first). Always ends closed.
    int decode();
    // Closes the libtiff handle. Always 1; repeatable.
    int close();
    // Files stored bottom row first are read in bands from the bottom of the
    // picture up; all others have their rows final as they are reported.
    bool rowsFinalInOrder() const { return !storedBottomUp_; }

private:
    bool readPicture();
    uint32_t bandHeight() const;

    ProgressCallback progress_ = nullptr;
    tiff* tiff_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool storedBottomUp_ = false;
    PixelImage* target_ = nullptr;
};

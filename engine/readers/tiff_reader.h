// TIFF through libtiff's RGBA image reader, band by band: the first image of the file,
// whatever its photometric interpretation, bit depth, palette or
// compression, becomes a 24-bit picture with its top row first; alpha is
// dropped without composing. Open refuses what libtiff cannot open or a
// width or height of 0; decode fails when libtiff cannot read the picture
// (for example a compression scheme it was built without). libtiff's
// messages are discarded for the whole process.
#pragma once

#include "image_reader.h"

#include <cstdint>

struct tiff;

// Fills the target with 24 bits.
class TiffReader final : public ImageReader {
public:
    TiffReader() = default;
    ~TiffReader() override { close(); }

    // Either byte order's signature, classic or BigTIFF.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    // Files stored bottom row first are read in bands from the bottom of the
    // picture up; all others have their rows final as they are reported.
    bool rowsFinalInOrder() const override { return !storedBottomUp_; }

private:
    bool readHeader() override;
    bool readPixels() override;
    void releaseFormat() override;
    uint32_t bandHeight() const;

    tiff* tiff_ = nullptr;
    bool storedBottomUp_ = false;
};

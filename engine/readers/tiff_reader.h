// TIFF through libtiff's RGBA image reader, band by band: the first image of
// the file, whatever its photometric interpretation, bit depth (16-bit
// included), palette or compression. Gray pictures become 8-bit gray, the
// others 24-bit RGB, or 32-bit ARGB with premultiplied alpha when the file
// has an alpha sample (libtiff premultiplies unassociated alpha itself).
// CIELab is converted from its D50 white to sRGB here, not by libtiff's
// D65 matrix. Gray, RGB and CMYK of unsigned samples that the RGBA reader
// refuses (12, 24 and 32 bits, and 16-bit CMYK) are read strip by strip or
// tile by tile and scaled to 8 bits. Rows stay in stored order; the
// Orientation tag is reported for the writer to apply, with the ICC profile
// and the number of pages. Open refuses what is still not read (floating-
// point samples, for one) by a name of its own, never libtiff's words; decode fails when libtiff cannot read the picture, and notes damage
// when libtiff reported errors while it could. libtiff's messages go to each
// handle's own handlers; its allocations are bounded.
#pragma once

#include "input/image_reader.h"

#include <cstdint>

struct tiff;

class TiffReader final : public ImageReader {
public:
    TiffReader() = default;
    ~TiffReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"TIFF", "tif tiff", "image/tiff"}};

    // Either byte order's signature, classic or BigTIFF.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;

    // Called from libtiff's per-handle error handler.
    void libraryError() { ++libraryErrors_; }

private:
    bool readHeader() override;
    bool readPixels() override;
    void releaseFormat() override;
    bool checkLayout();
    bool readRawSamples();
    bool declaredDataFits();
    uint32_t bandHeight() const;

    tiff* tiff_ = nullptr;
    uint16_t orientation_ = 1;
    int libraryErrors_ = 0;
    // The layout is one the RGBA reader refuses and readRawSamples reads.
    bool rawSamples_ = false;
    bool signedSamples_ = false; // of more than 8 bits, read by readRawSamples
};

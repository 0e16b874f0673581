// Photo CD image packs: one of the three uncompressed resolutions, Base/16
// (192 x 128), Base/4 (384 x 256) or Base (768 x 512), converted from luma
// and subsampled chroma to 24-bit RGB in stored order (the orientation
// field is not applied). Open requires a file that holds the whole Base
// image (786,432 bytes at least) with the image-pack signature "PCD_IPI" at
// byte 2048; the higher resolutions, which are Huffman coded, are not read.
#pragma once

#include "input/image_reader.h"

#include <cstdint>

// Fills the target with 24 bits, top row first.
class PcdReader final : public ImageReader {
public:
    // resolution: 0 Base/16, 1 Base/4, 2 Base; only its low 8 bits count.
    explicit PcdReader(int32_t resolution = 2) : resolution_(resolution) {}
    ~PcdReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"Photo CD", "pcd", "image/x-photo-cd"}};

    // A file long enough for the Base image, with the image-pack signature.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    using ImageReader::open;
    // Opens at another resolution.
    int open(const char* path, PixelImage& target, int32_t resolution, ProgressCallback progress);

private:
    bool readHeader() override;
    bool readPixels() override;

    int32_t resolution_;
    long dataOffset_ = 0;
};

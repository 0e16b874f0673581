// Photo CD image packs: one of the three uncompressed resolutions, Base/16
// (192 x 128), Base/4 (384 x 256) or Base (768 x 512), converted from luma
// and subsampled chroma to 24-bit RGB in stored order (the orientation
// field is not applied). Open requires a file of at least 1 MiB with the
// image-pack signature "PCD_IPI" at byte 2048; the higher resolutions, which
// are Huffman coded, are not read.
#pragma once

#include "pixel_image.h"
#include "progress.h"
#include "reader_io.h"

#include <cstdint>

class PcdReader {
public:
    PcdReader() = default;
    ~PcdReader() { close(); }
    PcdReader(const PcdReader&) = delete;
    PcdReader& operator=(const PcdReader&) = delete;

    // resolution: 0 Base/16, 1 Base/4, 2 Base; only its low 8 bits count.
    // 1 when the file is an image pack and the resolution is known; 0 leaves
    // the reader closed.
    int open(const char* path, PixelImage& target, int32_t resolution, ProgressCallback progress);
    // Fills the target (24 bits, top row first). Always ends closed.
    int decode();
    // Always 1; repeatable.
    int close();

private:
    bool decodeRows();

    ProgressCallback progress_ = nullptr;
    StdioFile file_;
    PixelImage* target_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    long dataOffset_ = 0;
};

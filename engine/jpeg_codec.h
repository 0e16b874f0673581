// JPEG decoding (a reader of the engine's chain) and encoding, on libjpeg.
// Reads baseline and progressive files with one or three components; refuses
// CMYK/YCCK. Writes baseline JFIF files, colour (YCbCr 2x2) or gray.
#pragma once

#include "pixel_image.h"
#include "progress.h"

#include <cstddef>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

// libjpeg's standard error manager whose error_exit jumps back to the
// operation that is running instead of ending the process.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jumpTarget;
};

class DecodedRows;

// Collects the compressed stream on the heap, so that the destination file is
// created only once the whole picture has been read and encoded.
struct EncodedBuffer {
    jpeg_destination_mgr manager;
    uint8_t* bytes;
    size_t capacity;
    size_t size;
};

class JpegCodec {
public:
    JpegCodec();
    ~JpegCodec();
    JpegCodec(const JpegCodec&) = delete;
    JpegCodec& operator=(const JpegCodec&) = delete;

    // Reader side. open accepts a JPEG with 1 or 3 output components and
    // leaves the decompressor started; decode fills `image` (24-bit or 8-bit
    // gray) and always ends closed.
    int open(const char* path, PixelImage& image, ProgressCallback progress);
    int decode();

    // Writes `image` (any depth) to `destinationPath`. colour == 1 writes three
    // components, anything else one gray component. With `rows`, `image` is
    // still being decoded on another thread: each row is encoded once the
    // reader has finished it, and nothing is written unless the decode
    // succeeds. Always ends closed.
    int write(const char* destinationPath, const PixelImage& image, int quality, int colour,
              int optimise, int smoothing, ProgressCallback progress, DecodedRows* rows = nullptr);

    // Closes the file, destroys the libjpeg state and resets. Always 1.
    int close();

private:
    enum class ColourKind { none, colour, gray };

    bool startDecompressor();
    bool readRows();
    bool compressRows(const PixelImage& image, int quality, int colour, int optimise,
                      int smoothing, DecodedRows* rows);
    bool saveEncoded(const char* destinationPath);
    void reportProgress(int32_t phase, int32_t row) const;

    ProgressCallback progress_ = nullptr;
    FILE* file_ = nullptr;
    bool decompressing_ = false;
    bool compressing_ = false;
    jpeg_decompress_struct decompressor_;
    jpeg_compress_struct compressor_;
    JpegErrorTrap trap_;
    EncodedBuffer encoded_;
    ColourKind colourKind_ = ColourKind::none;
    int32_t width_ = 0;
    int32_t height_ = 0;
    PixelImage* image_ = nullptr;
    // The writer's converted copy when the image is not already in the form
    // libjpeg takes; a member so that no destructor lives in a frame that a
    // libjpeg error jumps over.
    PixelImage converted_;
};

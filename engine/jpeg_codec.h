// JPEG decoding (a reader of the engine's chain) and encoding, on libjpeg.
// Reads baseline and progressive 8-bit files with one, three or four
// components (CMYK and YCCK turned into RGB); refuses 12-bit, lossless and
// hierarchical files by name. Writes baseline JFIF files, colour (YCbCr 2x2)
// or gray.
#pragma once

#include "input/image_reader.h"
#include "libjpeg/jpeg_error_trap.h"
#include "output/jpeg_huge_pages.h"
#include "readers/jpeg_turn.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

class JpegBands;
class RowSource;

struct JpegSettings {
    int quality;   // 1 to 100
    int smoothing; // 0 to 100
    bool optimise; // Huffman tables fitted to the picture
    // Written into the output when given and not empty.
    const std::vector<uint8_t>* iccProfile;
    // When set, read between bands: once true, the encode stops and fails.
    const std::atomic<bool>* cancel;
};


// Collects the compressed stream on the heap, so that the destination file is
// created only once the whole picture has been read and encoded.
struct EncodedBuffer {
    jpeg_destination_mgr manager;
    uint8_t* bytes;
    size_t capacity;
    size_t size;
};

class JpegCodec final : public ImageReader {
public:
    JpegCodec();
    ~JpegCodec() override;

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"JPEG", "jpg jpeg jpe jfif", "image/jpeg"}};

    // Reader side: a file that starts with the start-of-image marker. open
    // reads the header; decode fills the target (24-bit or 8-bit gray).
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    // Decodes at the smallest multiple of 1/8 of the stored size that still
    // covers width x height.
    void preferSizeAtLeast(uint32_t width, uint32_t height) override;
    // Asked for, a colour or gray file that must be turned or flipped
    // (orientation 3 to 8) is turned in its coefficients and decoded
    // upright.
    void preferUpright() override { uprightWanted_ = true; }
    bool decodesUpright() const override;

    // Writes `image` (any depth, as stored, alpha dropped) to
    // `destinationPath`. colour == 1 writes three components, anything else
    // one gray component. Always ends closed.
    int write(const char* destinationPath, const PixelImage& image, int quality, int colour,
              int optimise, int smoothing, ProgressCallback progress);

    // Encodes `source` into memory, kept until the next encode or close.
    // Throws std::bad_alloc when libjpeg runs out of memory.
    bool encode(RowSource& source, const JpegSettings& settings, ProgressCallback progress);
    // The same from rows already smoothed and downsampled: the settings'
    // smoothing is the one they were made with.
    bool encode(JpegBands& source, const JpegSettings& settings, ProgressCallback progress);
    std::span<const uint8_t> encoded() const;

private:
    // ink: CMYK or YCCK files, read as CMYK and turned into RGB row by row.
    enum class ColourKind { none, colour, gray, ink };

    bool readHeader() override;
    bool readPixels() override;
    // Destroys the libjpeg state and resets.
    void releaseFormat() override;
    bool startDecompressor();
    bool scaleDecompressor(unsigned eighths);
    void readMarkers();
    bool readRows();
    bool readTurnedRows();
    bool compressBands(JpegBands& source, const JpegSettings& settings);
    void reportEncodedRow(int32_t row) const;

    bool decompressing_ = false;
    bool compressing_ = false;
    jpeg_decompress_struct decompressor_;
    jpeg_compress_struct compressor_;
    JpegErrorTrap trap_;
    JpegHugePages hugePages_;
    EncodedBuffer encoded_;
    ColourKind colourKind_ = ColourKind::none;
    int32_t rows_ = 0; // of the picture being encoded
    ProgressCallback encodingProgress_ = nullptr;
    std::unique_ptr<uint8_t[]> inkRow_;
    // Turned in the coefficients: the plan, the second decompressor that
    // decodes the turned blocks, its header, and a row that takes what
    // lies outside the picture.
    JpegTurn turn_;
    bool turnable_ = false; // planned at open, for any scale that allows it
    bool uprightWanted_ = false;
    unsigned eighths_ = 8;
    bool turnedCreated_ = false;
    jpeg_decompress_struct turned_;
    std::vector<uint8_t> turnedHeader_;
    std::unique_ptr<uint8_t[]> turnedRow_;
};

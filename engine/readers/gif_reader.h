// GIF through giflib: the first frame of the file, placed on the logical
// screen. A frame that fills the screen without a transparent colour
// becomes an 8-bit palette picture with its colour table; otherwise the
// picture is 32-bit ARGB, transparent wherever the frame leaves the screen
// uncovered or uses its transparent index, for the writer to compose over
// the background. Interlaced frames are supported. An animation gets a
// warning naming its number of frames, which open counts by skipping
// through the coded data without decoding it. A file without any colour
// table is shown in gray levels, with a warning; LZW minimum code sizes above
// 8 (up to 12), which giflib refuses, are decoded here. Open fails on a file
// without a screen or an image; decode fails on truncated or corrupt data
// unless asked to salvage it, when the rows decoded are kept.
#pragma once

#include "input/image_reader.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

struct GifFileType;

// The LZW data of one image whose minimum code size is above giflib's 8,
// read from the sub-blocks that follow that size's byte in `file`.
class WideLzwDecoder {
public:
    static constexpr int kLargestMinimumCodeSize = 12;

    WideLzwDecoder(FILE* file, int minimumCodeSize);
    // The next `count` values; false when the data ends, or is corrupt,
    // before they are all there.
    bool read(uint16_t* out, size_t count);

private:
    static constexpr int kLargestCodeWidth = 12;

    void reset();
    bool nextByte(uint8_t& byte);
    int nextCode();

    FILE* file_;
    int minimumCodeSize_;
    int largestWidth_;
    int width_ = 0;
    int next_ = 0;
    int previous_ = -1;
    int blockLeft_ = 0;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    // Each string as the code it extends and its last value, and its first value.
    std::vector<uint16_t> prefix_, suffix_, first_;
    // The rest of the last string, last value first.
    std::vector<uint16_t> pending_;
};

class GifReader final : public ImageReader {
public:
    GifReader() = default;
    ~GifReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"GIF", "gif", "image/gif"}};

    // "GIF87a" or "GIF89a".
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;
    // The passes of an interlaced frame fill rows out of order.
    bool rowsFinalInOrder() const override { return !interlaced_; }

private:
    // Where the first frame lies on the screen, and what it draws with.
    struct Frame {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int transparentIndex = -1;
        std::vector<uint8_t> colours; // red, green, blue triples
    };

    bool readHeader() override;
    bool readPixels() override;
    void releaseFormat() override;
    // Opens the file with giflib from its start.
    bool openGif();
    // giflib's reading of an image descriptor, which also takes a minimum
    // code size above 8 (noted in codeSize_) that giflib refuses.
    bool readImageDescriptor();
    // Out of memory when giflib says so, else damage.
    bool failLibrary(const char* what);
    bool readLine(std::vector<uint8_t>& indices);
    // Reads records up to the first image descriptor, keeping the
    // transparent index of a graphic control extension on the way.
    bool findFirstImage(int& transparentIndex);
    // Counts this image and the ones after it, skipping their coded data,
    // and notes the largest.
    uint32_t countImages();
    bool readFrameRows();
    void putRow(const std::vector<uint8_t>& indices, int32_t y);

    GifFileType* gif_ = nullptr;
    Frame frame_;
    bool interlaced_ = false;
    uint32_t frames_ = 1;
    // The last image descriptor's minimum code size when above 8, else 0.
    int codeSize_ = 0;
    int openError_ = 0;
    uint64_t largestFramePixels_ = 0;
    std::optional<WideLzwDecoder> wideDecoder_;
    std::vector<uint16_t> wideLine_;
};

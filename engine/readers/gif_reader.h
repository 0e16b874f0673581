// GIF through giflib: the first frame of the file, placed on the logical
// screen. A frame that fills the screen without a transparent colour
// becomes an 8-bit palette picture with its colour table; otherwise the
// picture is 32-bit ARGB, transparent wherever the frame leaves the screen
// uncovered or uses its transparent index, for the writer to compose over
// the background. Interlaced frames are supported. An animation gets a
// warning naming its number of frames, which open counts by skipping
// through the coded data without decoding it. Open fails on a file without
// a screen, an image or a colour table; decode fails on truncated or corrupt
// data unless asked to salvage it, when the rows decoded are kept.
#pragma once

#include "input/image_reader.h"

#include <cstdint>
#include <vector>

struct GifFileType;

class GifReader final : public ImageReader {
public:
    GifReader() = default;
    ~GifReader() override { close(); }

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
    // Reads records up to the first image descriptor, keeping the
    // transparent index of a graphic control extension on the way.
    bool findFirstImage(int& transparentIndex);
    // Counts this image and the ones after it, skipping their coded data.
    uint32_t countImages();
    bool readFrameRows();
    void putRow(const std::vector<uint8_t>& indices, int32_t y);

    GifFileType* gif_ = nullptr;
    Frame frame_;
    bool interlaced_ = false;
    uint32_t frames_ = 1;
};

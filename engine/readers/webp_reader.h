// WebP through libwebp: lossy, lossless and either with alpha. A still
// picture is decoded incrementally straight into a 24-bit RGB target, or a
// 32-bit ARGB one when it has alpha, rows reported as they are done. An
// animation has its first frame decoded into its place on a transparent
// canvas (32-bit ARGB, with a warning naming the number of frames). An ICCP
// chunk is carried over, and the orientation of an EXIF chunk reported.
// The whole file is read into memory at open: libwebp decodes from memory,
// and the frame count and ICCP chunk need the chunk list. Open fails when
// the RIFF header or the picture's header cannot be read; decode fails on
// damaged or truncated data unless asked to salvage it, when the rows
// decoded are kept.
#pragma once

#include "input/image_reader.h"

#include <cstdint>
#include <vector>
#include <webp/decode.h>

struct WebPDemuxer;

class WebpReader final : public ImageReader {
public:
    WebpReader() = default;
    ~WebpReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"WebP", "webp", "image/webp"}};

    // "RIFF", a size, "WEBP".
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;

private:
    bool readHeader() override;
    bool readPixels() override;
    void releaseFormat() override;
    bool readStill();
    bool readFirstFrame();
    // Out of memory is said so; damage fails, unless salvage is asked for
    // and the rows decoded are kept, when it is noted.
    bool failDecoding(VP8StatusCode status, bool rowsKept);

    std::vector<uint8_t> data_;
    WebPDemuxer* demux_ = nullptr;
    uint32_t frames_ = 1;
    bool animated_ = false;
    // The demuxer found the whole file.
    bool complete_ = false;
};

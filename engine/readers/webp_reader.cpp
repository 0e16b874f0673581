#include "readers/webp_reader.h"

#include "input/exif_orientation.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr size_t kRiffHeader = 12;
// Data handed to the incremental decoder at a time: small enough that the
// writer gets rows early, large enough that the decoder's restarts cost
// nothing.
constexpr size_t kFeedStep = 64 * 1024;
// RIFF sizes are 32-bit: a longer file is not a WebP file.
constexpr uint64_t kLargestFile = uint64_t{1} << 32;

struct IncrementalDecoderRelease {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

} // namespace

bool WebpReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return head.size() >= kRiffHeader && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

bool WebpReader::readHeader()
{
    struct stat status {};
    if (fstat(fileno(file_.get()), &status) != 0 || static_cast<uint64_t>(status.st_size) >= kLargestFile)
        return false;
    data_.resize(static_cast<size_t>(status.st_size));
    data_.resize(std::fread(data_.data(), 1, data_.size(), file_.get()));

    const WebPData whole{data_.data(), data_.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    demux_ = WebPDemuxPartial(&whole, &state);
    if (demux_ == nullptr || state < WEBP_DEMUX_PARSED_HEADER)
        return failDamaged("the header cannot be read");
    complete_ = state == WEBP_DEMUX_DONE;
    width_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH);
    height_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux_, WEBP_FF_FORMAT_FLAGS);
    frames_ = std::max<uint32_t>(WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT), 1);
    animated_ = (flags & ANIMATION_FLAG) != 0;
    facts_.format = "WebP";
    facts_.pages = static_cast<int32_t>(std::min<uint32_t>(frames_, INT32_MAX));

    if (animated_) {
        uint64_t largestFramePixels = 0;
        WebPIterator frame{};
        for (uint32_t index = 1; index <= frames_ && WebPDemuxGetFrame(demux_, static_cast<int>(index), &frame) != 0; ++index)
            largestFramePixels = std::max(largestFramePixels, uint64_t(frame.width) * uint64_t(frame.height));
        WebPDemuxReleaseIterator(&frame);
        if (!canvasFitsFrames(largestFramePixels))
            return false;
        // The canvas around and under the first frame may be transparent.
        facts_.alpha = true;
        facts_.variant = "animated";
    } else {
        WebPBitstreamFeatures features{};
        if (WebPGetFeatures(data_.data(), data_.size(), &features) != VP8_STATUS_OK)
            return failDamaged("the header cannot be read");
        facts_.alpha = features.has_alpha != 0;
        facts_.variant = features.format == 2 ? "lossless" : "lossy";
        if (facts_.alpha)
            facts_.variant += " with alpha";
    }

    WebPChunkIterator chunk{};
    if ((flags & ICCP_FLAG) != 0 && WebPDemuxGetChunk(demux_, "ICCP", 1, &chunk) != 0)
        facts_.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if ((flags & EXIF_FLAG) != 0 && WebPDemuxGetChunk(demux_, "EXIF", 1, &chunk) != 0)
        facts_.orientation = exifOrientationOfBlock({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
    return true;
}

bool WebpReader::failDecoding(VP8StatusCode status, bool rowsKept)
{
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        return failOutOfMemory("libwebp could not allocate its working memory");
    const char* what = status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA
                           ? "data ends early"
                           : "corrupt data";
    if (!salvage_ || !rowsKept)
        return failDamaged(what);
    noteDamage(what);
    return true;
}

bool WebpReader::readPixels()
{
    if (!prepareTarget(facts_.alpha ? 32 : 24, 0))
        return false;
    return animated_ ? readFirstFrame() : readStill();
}

bool WebpReader::readStill()
{
    PixelImage& target = *target_;
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0)
        return false;
    config.output.colorspace = facts_.alpha ? MODE_ARGB : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = target.pixels();
    config.output.u.RGBA.stride = static_cast<int>(target.rowBytes());
    config.output.u.RGBA.size = target.byteSize();
    const std::unique_ptr<WebPIDecoder, IncrementalDecoderRelease> decoder(
        WebPIDecode(nullptr, 0, &config));
    if (!decoder)
        return false;

    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    int rowsReported = 0;
    for (size_t fed = 0; fed < data_.size() && status == VP8_STATUS_SUSPENDED;) {
        fed = std::min(data_.size(), fed + kFeedStep);
        status = WebPIUpdate(decoder.get(), data_.data(), fed);
        int rowsDone = 0;
        if (WebPIDecGetRGB(decoder.get(), &rowsDone, nullptr, nullptr, nullptr) == nullptr)
            rowsDone = 0;
        for (; rowsReported < rowsDone; ++rowsReported)
            rowDone(rowsReported);
    }
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK || failDecoding(status, true);
}

// The first frame of an animation lies on a transparent canvas, whatever
// its blending and disposal: it is decoded straight into its place in the
// target, so no canvas beyond the target is ever held (libwebp's animation
// decoder keeps two more, a gigabyte each for a 16384-pixel square canvas
// around a one-pixel frame).
bool WebpReader::readFirstFrame()
{
    WebPIterator frame{};
    if (WebPDemuxGetFrame(demux_, 1, &frame) == 0)
        return failDamaged("the first frame cannot be found");
    const WebPData coded = frame.fragment;
    const int left = frame.x_offset;
    const int top = frame.y_offset;
    const int frameWidth = frame.width;
    const int frameHeight = frame.height;
    WebPDemuxReleaseIterator(&frame);
    PixelImage& target = *target_;
    if (left < 0 || top < 0 || frameWidth < 1 || frameHeight < 1 ||
        int64_t{left} + frameWidth > target.width() || int64_t{top} + frameHeight > target.height())
        return failDamaged("the first frame lies outside the canvas");

    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0)
        return false;
    VP8StatusCode status = WebPGetFeatures(coded.bytes, coded.size, &config.input);
    if (status != VP8_STATUS_OK)
        return failDecoding(status, false);
    if (config.input.width != frameWidth || config.input.height != frameHeight)
        return failDamaged("the first frame's size does not match its header");
    // The canvas around the frame is transparent; a reused target's rows are
    // cleared, each just before it is reported, so that the writer can take
    // and give back the rows above the frame while the rest waits.
    const auto clearAndReport = [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            std::memset(target.row(y), 0, target.rowBytes());
            rowDone(y);
        }
    };
    clearAndReport(0, top);
    for (int32_t y = top; y < top + frameHeight; ++y)
        std::memset(target.row(y), 0, target.rowBytes());
    config.output.colorspace = MODE_ARGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = target.row(top) + size_t{4} * static_cast<size_t>(left);
    config.output.u.RGBA.stride = static_cast<int>(target.rowBytes());
    config.output.u.RGBA.size = target.rowBytes() * static_cast<size_t>(frameHeight - 1) +
                                size_t{4} * static_cast<size_t>(frameWidth);
    status = WebPDecode(coded.bytes, coded.size, &config);
    WebPFreeDecBuffer(&config.output);
    // Decoded whole or not at all: nothing is left to salvage.
    if (status != VP8_STATUS_OK)
        return failDecoding(status, false);
    for (int32_t y = top; y < top + frameHeight; ++y)
        rowDone(y);
    clearAndReport(top + frameHeight, target.height());
    // The frames after the first are lost, and maybe the picture's end.
    if (!complete_ && !failDecoding(VP8_STATUS_NOT_ENOUGH_DATA, true))
        return false;
    if (frames_ > 1)
        noteWarning("first of " + std::to_string(frames_) + " frames");
    return true;
}

void WebpReader::releaseFormat()
{
    WebPDemuxDelete(demux_);
    demux_ = nullptr;
    data_ = {};
    frames_ = 1;
    animated_ = false;
    complete_ = false;
}

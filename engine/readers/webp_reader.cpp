#include "readers/webp_reader.h"

#include "pixel_convert.h"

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
struct AnimationDecoderRelease {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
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
    width_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH);
    height_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux_, WEBP_FF_FORMAT_FLAGS);
    frames_ = std::max<uint32_t>(WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT), 1);
    animated_ = (flags & ANIMATION_FLAG) != 0;
    facts_.format = "WebP";
    facts_.pages = static_cast<int32_t>(std::min<uint32_t>(frames_, INT32_MAX));

    if (animated_) {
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

    WebPChunkIterator profile{};
    if ((flags & ICCP_FLAG) != 0 && WebPDemuxGetChunk(demux_, "ICCP", 1, &profile) != 0)
        facts_.iccProfile.assign(profile.chunk.bytes, profile.chunk.bytes + profile.chunk.size);
    WebPDemuxReleaseChunkIterator(&profile);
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
    if (status == VP8_STATUS_OK)
        return true;
    const char* what = status == VP8_STATUS_SUSPENDED ? "data ends early" : "corrupt data";
    if (!salvage_)
        return failDamaged(what);
    noteDamage(what);
    return true;
}

bool WebpReader::readFirstFrame()
{
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0)
        return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData whole{data_.data(), data_.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimationDecoderRelease> decoder(
        WebPAnimDecoderNew(&whole, &options));
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0)
        return failDamaged("the first frame cannot be decoded");
    PixelImage& target = *target_;
    for (int32_t y = 0; y < target.height(); ++y) {
        rgbaToArgb(canvas + static_cast<size_t>(y) * width_ * 4, target.row(y), target.width());
        rowDone(y);
    }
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
}

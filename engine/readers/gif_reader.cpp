#include "readers/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kSignatureLength = 6;
constexpr uint8_t kOpaque = 255;

int readGifData(GifFileType* gif, GifByteType* buffer, int length)
{
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length),
                                       static_cast<FILE*>(gif->UserData)));
}

// Reads the remaining sub-blocks of the extension whose first block is `block`.
bool skipExtensionBlocks(GifFileType* gif, GifByteType* block)
{
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Skips the coded data of the image whose descriptor was just read, block
// by block, without decoding it.
bool skipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

bool everyColourGray(const std::vector<uint8_t>& colours)
{
    for (size_t i = 0; i + 2 < colours.size(); i += 3)
        if (colours[i] != colours[i + 1] || colours[i + 1] != colours[i + 2])
            return false;
    return true;
}

} // namespace

bool GifReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return head.size() >= kSignatureLength && (std::memcmp(head.data(), "GIF87a", 6) == 0 ||
                                               std::memcmp(head.data(), "GIF89a", 6) == 0);
}

bool GifReader::openGif()
{
    if (gif_ != nullptr)
        DGifCloseFile(gif_, nullptr);
    std::rewind(file_.get());
    int error = 0;
    gif_ = DGifOpen(file_.get(), readGifData, &error);
    return gif_ != nullptr;
}

bool GifReader::findFirstImage(int& transparentIndex)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif_) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE)
            return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR)
            return false;
        GraphicsControlBlock control{};
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparentIndex = control.TransparentColor;
        if (!skipExtensionBlocks(gif_, block))
            return false;
    }
}

uint32_t GifReader::countImages()
{
    // What cannot be read past ends the count; the first frame is whole
    // without it.
    uint32_t images = 1;
    if (!skipImageData(gif_))
        return images;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return images;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif_) == GIF_ERROR)
                return images;
            ++images;
            if (!skipImageData(gif_))
                return images;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR || !skipExtensionBlocks(gif_, block))
                return images;
        } else {
            return images;
        }
    }
}

bool GifReader::readHeader()
{
    if (!openGif())
        return false;
    width_ = static_cast<uint32_t>(std::max(gif_->SWidth, 0));
    height_ = static_cast<uint32_t>(std::max(gif_->SHeight, 0));
    if (width_ == 0 || height_ == 0)
        return failDamaged("the logical screen is empty");
    frame_ = Frame{};
    if (!findFirstImage(frame_.transparentIndex))
        return failDamaged("no image before the end of the file");
    const GifImageDesc& image = gif_->Image;
    frame_.left = image.Left;
    frame_.top = image.Top;
    frame_.width = image.Width;
    frame_.height = image.Height;
    interlaced_ = image.Interlace;
    const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->ColorCount < 1)
        return failDamaged("no colour table");
    for (int i = 0; i < map->ColorCount; ++i)
        frame_.colours.insert(frame_.colours.end(),
                              {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    frames_ = countImages();
    DGifCloseFile(gif_, nullptr);
    gif_ = nullptr;

    const bool coversScreen = frame_.left == 0 && frame_.top == 0 &&
                              static_cast<uint32_t>(frame_.width) >= width_ &&
                              static_cast<uint32_t>(frame_.height) >= height_;
    facts_.format = "GIF";
    facts_.alpha = frame_.transparentIndex >= 0 || !coversScreen;
    facts_.gray = !facts_.alpha && everyColourGray(frame_.colours);
    facts_.pages = static_cast<int32_t>(std::min<uint32_t>(frames_, INT32_MAX));
    facts_.variant = facts_.alpha ? "transparent" : "opaque";
    if (interlaced_)
        facts_.variant += ", interlaced";
    if (frames_ > 1)
        facts_.variant += ", animated";
    return true;
}

bool GifReader::readPixels()
{
    int transparentIndex = -1;
    if (!openGif() || !findFirstImage(transparentIndex))
        return failDamaged("the first image cannot be found again");
    const auto paletteSize = static_cast<int32_t>(frame_.colours.size() / 3);
    if (!prepareTarget(facts_.alpha ? 32 : 8, facts_.alpha ? 0 : paletteSize))
        return false;
    if (!facts_.alpha) {
        PaletteEntry* entries = target_->palette().entries();
        for (int32_t i = 0; i < paletteSize; ++i) {
            entries[i].red = frame_.colours[3 * i];
            entries[i].green = frame_.colours[3 * i + 1];
            entries[i].blue = frame_.colours[3 * i + 2];
        }
    }
    if (!readFrameRows()) {
        const char* what = gif_->Error == D_GIF_ERR_READ_FAILED ? "data ends early" : "corrupt data";
        if (!salvage_)
            return failDamaged(what);
        noteDamage(what);
    }
    if (frames_ > 1)
        noteWarning("first of " + std::to_string(frames_) + " frames");
    return true;
}

bool GifReader::readFrameRows()
{
    std::vector<uint8_t> indices(static_cast<size_t>(frame_.width));
    const auto screenRows = static_cast<int32_t>(height_);
    if (interlaced_) {
        // The four passes: every eighth row from 0, every eighth from 4,
        // every fourth from 2, every second from 1.
        constexpr int kFirst[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kFirst[pass]; row < frame_.height; row += kStep[pass]) {
                if (DGifGetLine(gif_, indices.data(), frame_.width) == GIF_ERROR)
                    return false;
                putRow(indices, frame_.top + row);
            }
        }
        return true;
    }
    // Rows above the frame are final from the start, and so are rows below
    // it once the frame is read.
    int32_t reported = 0;
    const auto reportThrough = [&](int32_t last) {
        for (; reported <= std::min(last, screenRows - 1); ++reported)
            rowDone(reported);
    };
    reportThrough(frame_.top - 1);
    for (int row = 0; row < frame_.height && frame_.top + row < screenRows; ++row) {
        if (DGifGetLine(gif_, indices.data(), frame_.width) == GIF_ERROR)
            return false;
        putRow(indices, frame_.top + row);
        reportThrough(frame_.top + row);
    }
    reportThrough(screenRows - 1);
    return true;
}

void GifReader::putRow(const std::vector<uint8_t>& indices, int32_t y)
{
    PixelImage& target = *target_;
    if (y >= target.height())
        return;
    uint8_t* row = target.row(y);
    const int columns = std::min(frame_.width, target.width() - frame_.left);
    if (!facts_.alpha) {
        std::copy_n(indices.begin(), std::max(columns, 0), row);
        return;
    }
    for (int i = 0; i < columns; ++i) {
        const uint8_t index = indices[static_cast<size_t>(i)];
        if (index == frame_.transparentIndex)
            continue;
        uint8_t* pixel = row + static_cast<size_t>(frame_.left + i) * 4;
        const size_t colour = size_t{index} * 3;
        pixel[0] = kOpaque;
        // An index beyond the colour table draws black.
        if (colour + 2 < frame_.colours.size())
            std::copy_n(frame_.colours.begin() + static_cast<std::ptrdiff_t>(colour), 3, pixel + 1);
        else
            std::fill_n(pixel + 1, 3, 0);
    }
}

void GifReader::releaseFormat()
{
    if (gif_ != nullptr)
        DGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    frame_ = Frame{};
    interlaced_ = false;
    frames_ = 1;
}

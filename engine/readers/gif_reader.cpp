/*
 * Decodes the first frame of a GIF into a palette or ARGB picture, with giflib reading the open
 * file through a callback. readHeader opens the stream and finds the first image, noting the
 * transparent index from any graphics control block before it. It keeps that image's placement and
 * colour table, then skips through the remaining records to count frames and find the largest
 * frame area, and closes the handle. readPixels reopens the file from its start, finds the first
 * image again and decodes its rows, interlaced or in order, with putRow drawing each one. When the
 * minimum code size is above 8, which giflib refuses, WideLzwDecoder takes over the coded data
 * straight from the file.
 */
#include "readers/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kSignatureLength = 6;
constexpr uint8_t kOpaque = 255;

// giflib's input callback: it reads from the FILE kept in UserData and returns the number of bytes
// read, which is short at the end of the file.
int readGifData(GifFileType* gif, GifByteType* buffer, int length)
{
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length),
                                       static_cast<FILE*>(gif->UserData)));
}

// Reads the remaining sub-blocks of the extension whose first block is `block`.
bool skipExtensionBlocks(GifFileType* gif, GifByteType* block)
{
    // DGifGetExtensionNext sets block to null after the last sub-block, which leaves giflib at the
    // next record.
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
    // DGifGetCode hands over the first block of coded data, and DGifGetCodeNext walks to the null
    // that marks the terminator, leaving giflib at the next record.
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// The table of a GIF without any: gray levels, as the indices of such files
// are meant and as other decoders show them.
std::vector<uint8_t> grayLevels()
{
    // Entry k is (k, k, k), so the table holds 256 colours in 768 bytes.
    std::vector<uint8_t> colours;
    for (int level = 0; level < 256; ++level)
        colours.insert(colours.end(), 3, static_cast<uint8_t>(level));
    return colours;
}

bool everyColourGray(const std::vector<uint8_t>& colours)
{
    // The i + 2 bound ignores a trailing partial triple; an empty table counts as gray.
    for (size_t i = 0; i + 2 < colours.size(); i += 3)
        if (colours[i] != colours[i + 1] || colours[i + 1] != colours[i + 2])
            return false;
    return true;
}

} // namespace

// Codes grow to 12 bits, or one more than the minimum code size when that
// is 12: such a stream has no room for new strings below 13 bits.
WideLzwDecoder::WideLzwDecoder(FILE* file, int minimumCodeSize)
    : file_(file), minimumCodeSize_(minimumCodeSize),
      largestWidth_(std::max(kLargestCodeWidth, minimumCodeSize + 1)),
      prefix_(size_t{1} << largestWidth_), suffix_(size_t{1} << largestWidth_),
      first_(size_t{1} << largestWidth_)
{
    // Codes below the clear code are literals, each its own suffix and first value; the tables
    // hold 1 << largestWidth_ entries, at least 8192 because largestWidth_ is at least 13.
    for (int code = 0; code < (1 << minimumCodeSize); ++code) {
        suffix_[static_cast<size_t>(code)] = static_cast<uint16_t>(code);
        first_[static_cast<size_t>(code)] = static_cast<uint16_t>(code);
    }
    reset();
}

void WideLzwDecoder::reset()
{
    // For minimum code size 9: clear is 512, end is 513, the first free code is 514 and codes
    // start 10 bits wide. previous_ at -1 means the next code must be a literal.
    width_ = minimumCodeSize_ + 1;
    next_ = (1 << minimumCodeSize_) + 2;
    previous_ = -1;
}

bool WideLzwDecoder::nextByte(uint8_t& byte)
{
    // Coded data comes in sub-blocks, each led by a length byte; blockLeft_ counts what is left of
    // the current block, and a zero length ends the data.
    if (blockLeft_ == 0) {
        const int length = std::getc(file_);
        if (length <= 0)
            return false; // the end of the data, or of the file
        blockLeft_ = length;
    }
    const int value = std::getc(file_);
    if (value < 0)
        return false;
    --blockLeft_;
    byte = static_cast<uint8_t>(value);
    return true;
}

int WideLzwDecoder::nextCode()
{
    // Bits are packed low first: each new byte goes above the bits already held, and codes are
    // taken from the low end.
    while (bitCount_ < width_) {
        uint8_t byte = 0;
        if (!nextByte(byte))
            return -1;
        bits_ |= uint32_t{byte} << bitCount_;
        bitCount_ += 8;
    }
    // With width 10 and 16 bits held, the low 10 bits form the code and 6 remain for the next one.
    const int code = static_cast<int>(bits_ & ((1u << width_) - 1));
    bits_ >>= width_;
    bitCount_ -= width_;
    return code;
}

bool WideLzwDecoder::read(uint16_t* out, size_t count)
{
    // The end code is clear + 1.
    const int clear = 1 << minimumCodeSize_;
    size_t done = 0;
    while (done < count) {
        // pending_ holds the rest of a decoded string with its first value at the back, so a
        // string can run across calls and rows.
        if (!pending_.empty()) {
            out[done++] = pending_.back();
            pending_.pop_back();
            continue;
        }
        const int code = nextCode();
        // A negative code means the data ran out; an end code is refused because the frame still
        // wants count values.
        if (code < 0 || code == clear + 1)
            return false; // ended before the frame did
        if (code == clear) {
            reset();
            continue;
        }
        // After a reset the first code must be a literal. After that a code may be at most next_,
        // and next_ itself is refused once the table is full, because no entry can then be made
        // for it.
        if (previous_ < 0) {
            if (code > clear)
                return false;
        } else if (code > next_ || (code == next_ && next_ >= (1 << largestWidth_))) {
            return false;
        }
        // A code one past the table is the previous string and its own first value.
        const bool beyond = previous_ >= 0 && code == next_;
        int walk = beyond ? previous_ : code;
        if (beyond)
            pending_.push_back(first_[static_cast<size_t>(previous_)]);
        for (; walk >= clear + 2; walk = prefix_[static_cast<size_t>(walk)])
            pending_.push_back(suffix_[static_cast<size_t>(walk)]);
        // The walk stops at a literal, the string's first value, so pending_.back() is that value.
        pending_.push_back(static_cast<uint16_t>(walk));
        // The new entry is the previous string followed by the current string's first value. A
        // full table stops growing, and later codes use the entries already made.
        if (previous_ >= 0 && next_ < (1 << largestWidth_)) {
            const auto added = static_cast<size_t>(next_);
            prefix_[added] = static_cast<uint16_t>(previous_);
            suffix_[added] = pending_.back();
            first_[added] = first_[static_cast<size_t>(previous_)];
            // With width 10, adding entry 1023 makes next_ 1024, so the next code is read 11 bits
            // wide; the width never passes largestWidth_.
            if (++next_ == (1 << width_) && width_ < largestWidth_)
                ++width_;
        }
        previous_ = code;
    }
    return true;
}

bool GifReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    // Only the exact six-byte signatures GIF87a and GIF89a are recognised.
    return head.size() >= kSignatureLength && (std::memcmp(head.data(), "GIF87a", 6) == 0 ||
                                               std::memcmp(head.data(), "GIF89a", 6) == 0);
}

bool GifReader::openGif()
{
    // Any earlier handle is closed and the file rewound, so that each open reads from the first
    // byte. The error is kept for failLibrary in case the open returns null.
    if (gif_ != nullptr)
        DGifCloseFile(gif_, nullptr);
    std::rewind(file_.get());
    int error = 0;
    gif_ = DGifOpen(file_.get(), readGifData, &error);
    openError_ = error;
    return gif_ != nullptr;
}

bool GifReader::readImageDescriptor()
{
    codeSize_ = 0;
    if (DGifGetImageDesc(gif_) != GIF_ERROR)
        return true;
    // giflib reads the descriptor and then the minimum code size, which it
    // refuses above 8, the most a colour table needs; writers may choose
    // more (up to 12), which the wide decoder reads. The byte just read
    // tells which failure this was.
    FILE* file = file_.get();
    // Seeking back one byte re-reads the code-size byte and leaves the file right after it, where
    // the wide decoder's sub-blocks begin. codeSize_ stays 0 whenever giflib itself will decode.
    if (gif_->Error != D_GIF_ERR_READ_FAILED || std::fseek(file, -1, SEEK_CUR) != 0)
        return false;
    const int codeSize = std::getc(file);
    if (codeSize <= 8 || codeSize > WideLzwDecoder::kLargestMinimumCodeSize)
        return false;
    codeSize_ = codeSize;
    return true;
}

bool GifReader::findFirstImage(int& transparentIndex)
{
    // Extensions are skipped until an image descriptor turns up. A later graphics control block
    // replaces an earlier one's transparent index, and any other record type fails.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return readImageDescriptor();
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
    // The first descriptor is already read, so its area starts the maximum; negative sizes count
    // as 0. Any read failure or record other than an image or extension ends the count with the
    // frames found so far.
    largestFramePixels_ = uint64_t(std::max(gif_->Image.Width, 0)) * uint64_t(std::max(gif_->Image.Height, 0));
    if (!skipImageData(gif_))
        return images;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return images;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (!readImageDescriptor())
                return images;
            ++images;
            largestFramePixels_ = std::max(largestFramePixels_, uint64_t(std::max(gif_->Image.Width, 0)) *
                                                                    uint64_t(std::max(gif_->Image.Height, 0)));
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

bool GifReader::failLibrary(const char* what)
{
    // When the open itself failed, gif_ is null, so the error saved by openGif decides between out
    // of memory and damage.
    if (gif_ != nullptr ? gif_->Error == D_GIF_ERR_NOT_ENOUGH_MEM : openError_ == D_GIF_ERR_NOT_ENOUGH_MEM)
        return failOutOfMemory("giflib could not allocate its working memory");
    return failDamaged(what);
}

bool GifReader::readHeader()
{
    if (!openGif())
        return failLibrary("the header cannot be read");
    // Negative sizes are clamped to 0 and then refused with the empty ones.
    width_ = static_cast<uint32_t>(std::max(gif_->SWidth, 0));
    height_ = static_cast<uint32_t>(std::max(gif_->SHeight, 0));
    if (width_ == 0 || height_ == 0)
        return failDamaged("the logical screen is empty");
    frame_ = Frame{};
    if (!findFirstImage(frame_.transparentIndex))
        return failLibrary("no image before the end of the file");
    const GifImageDesc& image = gif_->Image;
    frame_.left = image.Left;
    frame_.top = image.Top;
    frame_.width = image.Width;
    frame_.height = image.Height;
    interlaced_ = image.Interlace;
    // Saved here because countImages resets codeSize_ for each later descriptor it reads.
    const int firstCodeSize = codeSize_;
    // A local colour table wins over the global one; with neither, gray levels stand in. Colours
    // are kept as flat red, green, blue triples.
    const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->ColorCount < 1) {
        frame_.colours = grayLevels();
        noteWarning("no colour table: gray levels shown");
    } else {
        for (int i = 0; i < map->ColorCount; ++i)
            frame_.colours.insert(frame_.colours.end(),
                                  {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    frames_ = countImages();
    // Counting went through the whole stream, so the handle is closed and readPixels opens it
    // again.
    DGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    // A refusal from canvasFitsFrames for the largest frame area ends the header read.
    if (!canvasFitsFrames(largestFramePixels_))
        return false;

    // The picture has alpha when there is a transparent index or the frame leaves part of the
    // screen uncovered. It is gray only when opaque and every table entry is gray.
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
    if (firstCodeSize > 8)
        facts_.variant += ", " + std::to_string(firstCodeSize) + "-bit LZW minimum code size";
    if (frames_ > 1)
        facts_.variant += ", animated";
    return true;
}

bool GifReader::readPixels()
{
    int transparentIndex = -1;
    if (!openGif() || !findFirstImage(transparentIndex))
        return failLibrary("the first image cannot be found again");
    if (codeSize_ > 8)
        wideDecoder_.emplace(file_.get(), codeSize_);
    // Opaque pictures get an 8-bit target with the table copied in as the palette; otherwise the
    // target is 32-bit and putRow resolves colours itself.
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
    // Out of memory is reported as such. A giflib failure other than a read failure is corrupt
    // data, while a read that reached the end of the file means the data ends early. With salvage,
    // the rows decoded so far are kept.
    if (!readFrameRows()) {
        if (gif_->Error == D_GIF_ERR_NOT_ENOUGH_MEM)
            return failLibrary("");
        const char* what = !wideDecoder_ && gif_->Error != D_GIF_ERR_READ_FAILED ? "corrupt data"
                         : std::feof(file_.get()) != 0                         ? "data ends early"
                                                                               : "corrupt data";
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
    // One frame row of indices, reused for every line.
    std::vector<uint8_t> indices(static_cast<size_t>(frame_.width));
    const auto screenRows = static_cast<int32_t>(height_);
    if (interlaced_) {
        // The four passes: every eighth row from 0, every eighth from 4,
        // every fourth from 2, every second from 1.
        constexpr int kFirst[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            // Interlaced rows are not reported through rowDone, since the picture is final only
            // after the last pass.
            for (int row = kFirst[pass]; row < frame_.height; row += kStep[pass]) {
                if (!readLine(indices))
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
    // Frame rows below the screen are never decoded. reported is the next row to report: with top
    // 3, height 2 and 10 screen rows, rows 0–2 are reported first, then 3 and 4 as they are drawn,
    // then 5–9.
    for (int row = 0; row < frame_.height && frame_.top + row < screenRows; ++row) {
        if (!readLine(indices))
            return false;
        putRow(indices, frame_.top + row);
        reportThrough(frame_.top + row);
    }
    reportThrough(screenRows - 1);
    return true;
}

bool GifReader::readLine(std::vector<uint8_t>& indices)
{
    // The wide path decodes 16-bit values and then narrows them to indices.
    if (!wideDecoder_)
        return DGifGetLine(gif_, indices.data(), frame_.width) != GIF_ERROR;
    wideLine_.resize(indices.size());
    if (!wideDecoder_->read(wideLine_.data(), wideLine_.size()))
        return false;
    // Values no colour table can hold draw with its last entry's index,
    // which putRow shows as black when the table is shorter.
    std::transform(wideLine_.begin(), wideLine_.end(), indices.begin(),
                   [](uint16_t value) { return static_cast<uint8_t>(std::min<uint16_t>(value, 255)); });
    return true;
}

void GifReader::putRow(const std::vector<uint8_t>& indices, int32_t y)
{
    PixelImage& target = *target_;
    // Rows below the target are dropped and columns are clipped to its right edge; a frame
    // starting past that edge copies nothing.
    if (y >= target.height())
        return;
    uint8_t* row = target.row(y);
    const int columns = std::min(frame_.width, target.width() - frame_.left);
    // The opaque case arises only when the frame starts at the origin, so the indices go to the
    // start of the row.
    if (!facts_.alpha) {
        std::copy_n(indices.begin(), std::max(columns, 0), row);
        return;
    }
    // Each pixel is 4 bytes, alpha first. Pixels with the transparent index are left as the target
    // holds them; an index of -1 never matches.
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
    // Puts every per-file field back to its default and closes any giflib handle, so the next file
    // starts from nothing.
    if (gif_ != nullptr)
        DGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    frame_ = Frame{};
    interlaced_ = false;
    frames_ = 1;
    codeSize_ = 0;
    openError_ = 0;
    largestFramePixels_ = 0;
    wideDecoder_.reset();
    wideLine_ = {};
}

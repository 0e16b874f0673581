#include "bmp_reader.h"

#include "velmora/file_util.h"

#include <algorithm>
#include <new>
#include <unistd.h>

namespace {

constexpr size_t kFileHeaderLength = 14;
constexpr uint32_t kCoreHeaderSize = 12;
// The fields open reads end at block offset 12 (core) and 20 (info).
constexpr uint32_t kCoreFieldsLength = 12;
constexpr uint32_t kInfoFieldsLength = 20;
constexpr uint16_t kSignatureBm = 0x4D42;
constexpr uint16_t kSignatureBa = 0x4142;
constexpr uint32_t kLargestCompression = 3;

} // namespace

bool BmpReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    if (head.size() < 2)
        return false;
    const uint16_t signature = readLe16(head.data());
    return signature == kSignatureBm || signature == kSignatureBa;
}

bool BmpReader::readHeader()
{
    uint8_t fileHeader[kFileHeaderLength];
    if (!readAt(file_.get(), 0, fileHeader, sizeof fileHeader))
        return false;
    const uint16_t signature = readLe16(fileHeader);
    if (signature != kSignatureBm && signature != kSignatureBa)
        return false;

    // The header block runs from the end of the file header to the pixels,
    // and must lie inside the file and hold every field read below.
    pixelDataOffset_ = readLe32(fileHeader + 10);
    const int32_t fileLength = FileUtil::fileSize(file_.get());
    if (pixelDataOffset_ <= kFileHeaderLength || fileLength <= 0 ||
        pixelDataOffset_ > static_cast<uint32_t>(fileLength))
        return false;
    const uint32_t available = std::min<uint32_t>(pixelDataOffset_ - kFileHeaderLength,
                                                  kInfoFieldsLength);
    uint8_t block[kInfoFieldsLength];
    if (available < kCoreFieldsLength ||
        !readAt(file_.get(), kFileHeaderLength, block, available))
        return false;
    const bool core = readLe32(block) == kCoreHeaderSize;
    if (available < (core ? kCoreFieldsLength : kInfoFieldsLength))
        return false;

    // The same two plausibility tests for both layouts, on the raw words.
    if (static_cast<int32_t>(readLe32(block + 4)) < 1 || readLe32(block + 8) == 0)
        return false;

    if (core) {
        width_ = readLe16(block + 4);
        height_ = readLe16(block + 6);
        bottomUp_ = true;
        bitCount_ = readLe16(block + 10);
    } else {
    const uint32_t compression = readLe32(block + 16);
    if (compression > kLargestCompression)
        return refuseVariant("BMP compression " + std::to_string(compression));
    width_ = readLe32(block + 4);
    const int32_t storedHeight = static_cast<int32_t>(readLe32(block + 8));
    bottomUp_ = storedHeight > 0;
    // Negated in unsigned arithmetic so that INT32_MIN cannot overflow.
    height_ = bottomUp_ ? static_cast<uint32_t>(storedHeight)
                        : 0u - static_cast<uint32_t>(storedHeight);
    bitCount_ = compression == 1 ? 8 : compression == 2 ? 4 : readLe16(block + 14);
    }
    if (bitCount_ != 24)
        return refuseVariant(std::to_string(bitCount_) + "-bit BMP");
    facts_.format = "BMP";
    facts_.variant = "24-bit";
    return true;
}

bool BmpReader::readPixels()
{
    // Rows are padded to whole 32-bit words. A file too short for the rows
    // it declares would fail anyway; finding that out before the picture is
    // allocated keeps a few hostile bytes from claiming gigabytes.
    if (width_ > INT32_MAX || height_ > INT32_MAX)
        return false;
    const uint64_t storedRowLength = (uint64_t{width_} * 24 + 31) / 32 * 4;
    const int32_t fileLength = FileUtil::fileSize(file_.get());
    if (uint64_t{pixelDataOffset_} + storedRowLength * height_ > static_cast<uint64_t>(fileLength))
        return failDamaged("data ends early");
    if (!prepareTarget(24, 0))
        return false;
    PixelImage& target = *target_;
    const int32_t width = target.width();
    const int32_t height = target.height();

    std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[storedRowLength]);
    if (!stored)
        return false;
    // The picture is filled from its top row down whatever the file's row
    // order, so that a consumer may take each row as soon as it is reported;
    // for a bottom-up file that means reading the stored rows backwards.
    const int descriptor = fileno(file_.get());
    for (int32_t i = 0; i < height; ++i) {
        const int32_t storedRow = bottomUp_ ? height - 1 - i : i;
        const auto offset = static_cast<off_t>(pixelDataOffset_ + storedRowLength * static_cast<uint64_t>(storedRow));
        if (pread(descriptor, stored.get(), storedRowLength, offset) != static_cast<ssize_t>(storedRowLength))
            return failDamaged("data ends early");
        uint8_t* out = target.row(i);
        const uint8_t* in = stored.get();
        for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        rowDone(i);
    }
    return true;
}


/*
 * Reads the orientation tag from a TIFF-structured Exif block. It checks the byte-order mark and
 * the magic 42, follows the offset of the first directory and scans that directory's 12-byte
 * entries for tag 0x0112. It returns that tag's short value when it lies from 1 to 8, and 1 in
 * every other case. The APP1 and stand-alone variants deal with the "Exif\0\0" prefix before
 * handing the TIFF bytes to the core function.
 */
#include "input/exif_orientation.h"

#include <cstring>

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntryLength = 12;

class ByteOrder {
public:
    explicit ByteOrder(bool bigEndian) : bigEndian_(bigEndian) {}
    uint16_t read16(const uint8_t* bytes) const
    {
        return bigEndian_ ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                          : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
    }
    // Built from two 16-bit halves in the block's order: the little-endian bytes 08 00 00 00 give
    // high = 0 and low = 8, so 8.
    uint32_t read32(const uint8_t* bytes) const
    {
        const uint32_t high = read16(bytes + (bigEndian_ ? 0 : 2));
        const uint32_t low = read16(bytes + (bigEndian_ ? 2 : 0));
        return high << 16 | low;
    }

private:
    bool bigEndian_;
};

} // namespace

int exifOrientation(std::span<const uint8_t> block)
{
    if (block.size() < 8)
        return 1;
    const uint8_t* bytes = block.data();
    bool bigEndian = false;
    if (bytes[0] == 'M' && bytes[1] == 'M')
        bigEndian = true;
    else if (bytes[0] != 'I' || bytes[1] != 'I')
        return 1;
    const ByteOrder order(bigEndian);
    if (order.read16(bytes + 2) != 42)
        return 1;
    const uint32_t directory = order.read32(bytes + 4);
    // The directory must leave room for its 2-byte entry count; the size was checked to be at
    // least 8, so the subtraction cannot wrap.
    if (directory > block.size() - 2)
        return 1;
    const size_t entries = order.read16(bytes + directory);
    const size_t first = size_t{directory} + 2;
    // Stops at the block's end as well, so a count larger than the entries present reads only the
    // complete ones.
    for (size_t i = 0; i < entries && first + (i + 1) * kEntryLength <= block.size(); ++i) {
        const uint8_t* entry = bytes + first + i * kEntryLength;
        if (order.read16(entry) != kOrientationTag)
            continue;
        // A tag of the wrong type, or with a count of 0, answers 1 rather than searching the rest
        // of the directory.
        if (order.read16(entry + 2) != kShortType || order.read32(entry + 4) < 1)
            return 1;
        // A single short sits at the start of the value field.
        const uint16_t value = order.read16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

bool startsWithExifHeader(std::span<const uint8_t> bytes)
{
    return bytes.size() >= sizeof kExifHeader &&
           std::memcmp(bytes.data(), kExifHeader, sizeof kExifHeader) == 0;
}

} // namespace

int exifOrientationOfApp1(std::span<const uint8_t> payload)
{
    return startsWithExifHeader(payload) ? exifOrientation(payload.subspan(sizeof kExifHeader)) : 1;
}

int exifOrientationOfBlock(std::span<const uint8_t> block)
{
    // A block with the header takes the APP1 path, which skips those 6 bytes.
    return startsWithExifHeader(block) ? exifOrientationOfApp1(block) : exifOrientation(block);
}

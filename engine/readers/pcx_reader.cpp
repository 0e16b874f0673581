#include "readers/pcx_reader.h"

#include "pixel_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kHeaderLength = 128;
constexpr size_t kPaletteLength = 768;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kRunMarker = 0xC0;
constexpr uint8_t kRunLengthMask = 0x3F;
constexpr size_t kHeaderPaletteOffset = 16;
constexpr int kHeaderPaletteColours = 16;

// The 16 colours of an EGA display: what a file without a header palette
// (version 3, or a palette left empty) was drawn in.
constexpr uint8_t kEgaColours[kHeaderPaletteColours][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The palette index of pixel x of a scan line whose planes (each
// `planeLength` bytes) hold `bits` bits a pixel, most significant first;
// the first plane gives the lowest bits.
uint8_t indexAt(const uint8_t* line, size_t x, uint32_t bits, uint32_t planes, size_t planeLength)
{
    const size_t bit = x * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    const unsigned mask = (1u << bits) - 1;
    unsigned index = 0;
    for (uint32_t plane = 0; plane < planes; ++plane)
        index |= ((line[plane * planeLength + bit / 8] >> shift) & mask) << (plane * bits);
    return static_cast<uint8_t>(index);
}

} // namespace

bool PcxReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return head.size() >= kHeaderLength && head[0] == kManufacturer && head[1] <= 5 &&
           head[1] != 1 && head[2] == 1;
}

bool PcxReader::readHeader()
{
    uint8_t header[kHeaderLength];
    if (!readAt(file_.get(), 0, header, sizeof header))
        return failDamaged("the header is cut short");
    const uint16_t xmin = readLe16(header + 4);
    const uint16_t ymin = readLe16(header + 6);
    const uint16_t xmax = readLe16(header + 8);
    const uint16_t ymax = readLe16(header + 10);
    planes_ = header[65];
    bits_ = header[3];
    depth_ = planes_ * bits_;
    // Depths 8 and 24 whatever their planes (the bytes of a line taken as
    // indices, or as red, green and blue planes), and planes of 1, 2 or 4
    // bits that together index at most 16 colours.
    const bool lowDepth = (bits_ == 1 || bits_ == 2 || bits_ == 4) && depth_ <= 4;
    const std::string planesOfBits = std::to_string(planes_) + " planes of " +
                                     std::to_string(bits_) + (bits_ == 1 ? " bit" : " bits");
    if (depth_ != 8 && depth_ != 24 && !lowDepth)
        return refuseVariant(planesOfBits);
    // A maximum below its minimum leaves the size at 0, which decode refuses.
    width_ = xmax >= xmin ? uint32_t{xmax} - xmin + 1 : 0;
    height_ = ymax >= ymin ? uint32_t{ymax} - ymin + 1 : 0;
    bytesPerLine_ = readLe16(header + 66);
    facts_.format = "PCX";
    facts_.variant = depth_ == 24 ? "24-bit"
                     : planes_ > 1 ? planesOfBits
                                   : std::to_string(depth_) + "-bit palette";
    if (depth_ <= 4)
        readHeaderPalette(header);
    facts_.bilevel = depth_ == 1;
    return true;
}

// Up to 16 colours come in the header: black and white for one bit, the
// EGA colours when the header has none (version 3, or all zero).
void PcxReader::readHeaderPalette(const uint8_t* header)
{
    const uint8_t* colours = header + kHeaderPaletteOffset;
    const bool empty = std::all_of(colours, colours + 3 * kHeaderPaletteColours,
                                   [](uint8_t value) { return value == 0; });
    for (int k = 0; k < kHeaderPaletteColours; ++k) {
        const uint8_t* colour = depth_ == 1 ? (k == 0 ? kEgaColours[0] : kEgaColours[15])
                                : empty || header[1] == 3 ? kEgaColours[k]
                                                          : colours + 3 * k;
        headerColours_[k] = {colour[0], colour[1], colour[2]};
    }
}

std::optional<size_t> PcxReader::unpackLine(uint8_t* line, size_t position, size_t lineLength,
                                            const uint8_t* data, size_t dataLength)
{
    size_t count = 0;
    while (count < lineLength) {
        if (position >= dataLength)
            break;
        const uint8_t byte = data[position++];
        if (byte < kRunMarker) {
            line[count++] = byte;
            continue;
        }
        if (position >= dataLength)
            break;
        const uint8_t value = data[position++];
        const size_t run = std::min<size_t>(byte & kRunLengthMask, lineLength - count);
        std::memset(line + count, value, run);
        count += run;
    }
    if (count < lineLength) {
        std::memset(line + count, 0, lineLength - count);
        return std::nullopt;
    }
    return position;
}

bool PcxReader::readPixels()
{
    if (width_ == 0 || height_ == 0)
        return failDamaged("the header gives no size");
    const bool paletted = depth_ <= 8;
    const bool endPalette = depth_ == 8;
    const int64_t compressedLength = static_cast<int64_t>(fileSize_) - int64_t{kHeaderLength} -
                                     (endPalette ? int64_t{kPaletteLength} : 0);
    // Depth 24 reads three planes of bytesPerLine bytes whatever the header's
    // plane count, so the buffer always covers them; bytes the line does not
    // fill stay zero.
    const size_t planeLength = bytesPerLine_;
    const size_t lineLength = size_t{planes_} * planeLength;
    // A run packs at most 63 bytes into two: data shorter than that for the
    // declared lines would fail anyway, and must not cost a picture first.
    const uint64_t leastData = uint64_t{height_} * ((lineLength + 62) / 63) * 2;
    if (compressedLength <= 0 || static_cast<uint64_t>(compressedLength) < leastData)
        return failDamaged("data ends early");
    PixelStore compressed;
    if (!compressed.create(static_cast<size_t>(compressedLength), kPixelStorePrefix) ||
        !prepareTarget(paletted ? 8 : 24, endPalette ? 256 : paletted ? 1 << depth_ : 0))
        return false;
    PixelImage& target = *target_;
    if (endPalette && !readPalette())
        return false;
    if (paletted && !endPalette) {
        PaletteEntry* entries = target.palette().entries();
        for (int32_t k = 0; k < target.paletteSize(); ++k)
            entries[k] = {headerColours_[k][0], headerColours_[k][1], headerColours_[k][2], 0, 0};
    }

    const size_t bufferLength = std::max<size_t>({lineLength, 3 * planeLength, 1});
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[bufferLength]());
    if (!line || !readAt(file_.get(), kHeaderLength, compressed.data(), compressed.size()))
        return false;

    // A plane of a low depth holds 8 / bits pixels a byte.
    const size_t columns = std::min<size_t>(width_, depth_ == 8    ? lineLength
                                                    : depth_ == 24 ? planeLength
                                                                   : planeLength * 8 / bits_);
    size_t position = 0;
    const int32_t height = target.height();
    for (int32_t y = 0; y < height; ++y) {
        const auto next =
            unpackLine(line.get(), position, lineLength, compressed.data(), compressed.size());
        if (!next)
            return failDamaged("data ends early");
        position = *next;
        uint8_t* out = target.row(y);
        if (endPalette) {
            std::memcpy(out, line.get(), columns);
        } else if (paletted) {
            for (size_t x = 0; x < columns; ++x)
                out[x] = indexAt(line.get(), x, bits_, planes_, planeLength);
        } else {
            const uint8_t* red = line.get();
            const uint8_t* green = red + planeLength;
            const uint8_t* blue = green + planeLength;
            for (size_t x = 0; x < columns; ++x, out += 3) {
                out[0] = red[x];
                out[1] = green[x];
                out[2] = blue[x];
            }
        }
        rowDone(y);
    }
    return true;
}

bool PcxReader::readPalette()
{
    uint8_t colours[kPaletteLength];
    if (!readAt(file_.get(), static_cast<long>(fileSize_ - kPaletteLength), colours,
                sizeof colours))
        return false;
    PaletteEntry* entries = target_->palette().entries();
    for (size_t k = 0; k < kPaletteLength / 3; ++k) {
        entries[k].red = colours[3 * k];
        entries[k].green = colours[3 * k + 1];
        entries[k].blue = colours[3 * k + 2];
    }
    return true;
}


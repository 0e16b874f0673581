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
    depth_ = planes_ * header[3];
    if (depth_ != 8 && depth_ != 24)
        return refuseVariant(std::to_string(planes_) + " planes of " + std::to_string(header[3]) +
                             " bits");
    if (xmax == xmin || ymax == ymin)
        return refuseVariant("PCX one pixel wide or high");
    // A maximum below its minimum leaves the size at 0, which decode refuses.
    width_ = xmax > xmin ? uint32_t{xmax} - xmin + 1 : 0;
    height_ = ymax > ymin ? uint32_t{ymax} - ymin + 1 : 0;
    bytesPerLine_ = readLe16(header + 66);
    facts_.format = "PCX";
    facts_.variant = depth_ == 8 ? "8-bit palette" : "24-bit";
    return true;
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
    const bool paletted = depth_ == 8;
    const int64_t compressedLength = static_cast<int64_t>(fileSize_) - int64_t{kHeaderLength} -
                                     (paletted ? int64_t{kPaletteLength} : 0);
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
        !prepareTarget(paletted ? 8 : 24, paletted ? 256 : 0))
        return false;
    PixelImage& target = *target_;
    if (paletted && !readPalette())
        return false;

    const size_t bufferLength = std::max<size_t>({lineLength, 3 * planeLength, 1});
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[bufferLength]());
    if (!line || !readAt(file_.get(), kHeaderLength, compressed.data(), compressed.size()))
        return false;

    const size_t columns = std::min<size_t>(width_, paletted ? lineLength : planeLength);
    size_t position = 0;
    const int32_t height = target.height();
    for (int32_t y = 0; y < height; ++y) {
        const auto next =
            unpackLine(line.get(), position, lineLength, compressed.data(), compressed.size());
        if (!next)
            return failDamaged("data ends early");
        position = *next;
        uint8_t* out = target.row(y);
        if (paletted) {
            std::memcpy(out, line.get(), columns);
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


#include "pcx_reader.h"

#include "file_util.h"
#include "pixel_store.h"
#include "reader_target.h"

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

int PcxReader::open(const char* path, PixelImage& target, ProgressCallback progress)
{
    close();
    file_ = openForReading(path);
    uint8_t header[kHeaderLength];
    if (!file_ || !readAt(file_.get(), 0, header, sizeof header) || header[0] != kManufacturer) {
        close();
        return 0;
    }
    const uint16_t xmin = readLe16(header + 4);
    const uint16_t ymin = readLe16(header + 6);
    const uint16_t xmax = readLe16(header + 8);
    const uint16_t ymax = readLe16(header + 10);
    planes_ = header[65];
    depth_ = planes_ * header[3];
    if (xmax == xmin || ymax == ymin || (depth_ != 8 && depth_ != 24)) {
        close();
        return 0;
    }
    // A maximum below its minimum gives a size below 1, which decode refuses.
    width_ = int32_t{xmax} - int32_t{xmin} + 1;
    height_ = int32_t{ymax} - int32_t{ymin} + 1;
    bytesPerLine_ = readLe16(header + 66);
    progress_ = progress;
    target_ = &target;
    return 1;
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

int PcxReader::decode()
{
    if (!file_)
        return 0;
    const bool decoded = decodeRows();
    if (decoded)
        reportLastRow(progress_, height_);
    close();
    return decoded ? 1 : 0;
}

bool PcxReader::decodeRows()
{
    const bool paletted = depth_ == 8;
    const int32_t fileLength = FileUtil::fileSize(file_.get());
    const int64_t compressedLength = int64_t{fileLength} - int64_t{kHeaderLength} -
                                     (paletted ? int64_t{kPaletteLength} : 0);
    PixelStore compressed;
    if (compressedLength <= 0 ||
        !compressed.create(static_cast<size_t>(compressedLength), kPixelStorePrefix))
        return false;
    PixelImage& target = *target_;
    if (!target.allocate(width_, height_, paletted ? 8 : 24, paletted ? 256 : 0))
        return false;
    if (paletted && !readPalette(fileLength))
        return false;

    // Depth 24 reads three planes of bytesPerLine bytes whatever the header's
    // plane count, so the buffer always covers them; bytes the line does not
    // fill stay zero.
    const size_t planeLength = bytesPerLine_;
    const size_t lineLength = size_t{planes_} * planeLength;
    const size_t bufferLength = std::max<size_t>({lineLength, 3 * planeLength, 1});
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[bufferLength]());
    if (!line || !readAt(file_.get(), kHeaderLength, compressed.data(), compressed.size()))
        return false;

    const size_t columns = std::min<size_t>(width_, paletted ? lineLength : planeLength);
    size_t position = 0;
    for (int32_t y = 0; y < height_; ++y) {
        const auto next =
            unpackLine(line.get(), position, lineLength, compressed.data(), compressed.size());
        if (!next)
            return false;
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
        reportRowProgress(progress_, kProgressDecoding, y, height_);
    }
    return true;
}

bool PcxReader::readPalette(int32_t fileLength)
{
    uint8_t colours[kPaletteLength];
    if (!readAt(file_.get(), fileLength - static_cast<long>(kPaletteLength), colours,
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

int PcxReader::close()
{
    file_.reset();
    progress_ = nullptr;
    target_ = nullptr;
    depth_ = 0;
    width_ = 0;
    height_ = 0;
    planes_ = 0;
    bytesPerLine_ = 0;
    return 1;
}

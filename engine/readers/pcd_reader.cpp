/*
 * Decodes one of the three uncompressed resolutions of a Photo CD image pack into 24-bit RGB.
 * recognises checks the file length and the signature. The resolution-taking open stores its
 * argument in resolution_, which readHeader turns into a size and a byte offset from kResolutions.
 * readPixels then seeks to that offset and reads the data in groups of three lines, two luma lines
 * and one chroma line, filling two target rows per group through convertSample.
 */
#include "readers/pcd_reader.h"

#include "pixel_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kSignatureOffset = 2048;
constexpr char kSignature[] = {'P', 'C', 'D', '_', 'I', 'P', 'I'};

struct Resolution {
    int32_t width;
    int32_t height;
    long dataOffset;
};
// Offsets are sector numbers times 2048 bytes: sector 4 gives 0x2000, sector 96 gives 0x30000.
constexpr Resolution kResolutions[] = {
    {192, 128, 0x2000},  // Base/16, sector 4
    {384, 256, 0xB800},  // Base/4, sector 23
    {768, 512, 0x30000}, // Base, sector 96
};

// Every image pack holds the Base image, the last uncompressed one: a file
// that ends before it is no image pack (or a damaged one), whatever its
// resolution asked for. Packs of 788 KB with nothing after it exist.
constexpr uint64_t kBaseImageEnd =
    kResolutions[2].dataOffset + uint64_t{768} * 512 * 3 / 2;

// Chroma samples are stored with these offsets from zero.
constexpr int kChroma1Zero = 156;
constexpr int kChroma2Zero = 137;

// Rounds half up and clamps before the cast, because converting a double outside 0 to 255 to
// uint8_t is undefined; 255.7 becomes 255 and -3.2 becomes 0.
uint8_t toByte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Luma 100 with both chroma values 0 gives y = 140.7488, so all three channels get 141.
void convertSample(int luma, int c1, int c2, uint8_t* pixel)
{
    const double y = 1.407488 * luma;
    pixel[0] = toByte(1.3230336 * c2 + 0.0000256 * c1 + y);
    pixel[1] = toByte(y - (0.67392 * c2 + 0.3954176 * c1));
    pixel[2] = toByte(0.0000256 * c2 + 2.0360448 * c1 + y);
}

} // namespace

bool PcdReader::recognises(std::span<const uint8_t> head, uint64_t fileSize) const
{
    return fileSize >= kBaseImageEnd && head.size() >= kSignatureOffset + sizeof kSignature &&
           std::memcmp(head.data() + kSignatureOffset, kSignature, sizeof kSignature) == 0;
}

int PcdReader::open(const char* path, PixelImage& target, int32_t resolution,
                    ProgressCallback progress)
{
    resolution_ = resolution;
    return open(path, target, progress);
}

bool PcdReader::readHeader()
{
    // Only the low byte selects: 0x102 gives 2, the Base image, and 3 or more is refused.
    const uint32_t selector = static_cast<uint32_t>(resolution_) & 0xFF;
    if (selector > 2)
        return refuseVariant("resolution " + std::to_string(selector));
    width_ = kResolutions[selector].width;
    height_ = kResolutions[selector].height;
    dataOffset_ = kResolutions[selector].dataOffset;
    facts_.format = "Photo CD";
    facts_.variant = std::to_string(width_) + " × " + std::to_string(height_);
    return true;
}

bool PcdReader::readPixels()
{
    if (!prepareTarget(24, 0))
        return false;
    PixelImage& target = *target_;
    const size_t width = width_;
    const auto height = static_cast<int32_t>(height_);
    PixelStore upperLuma, lowerLuma, chroma;
    if (!upperLuma.create(width, kPixelStorePrefix) ||
        !lowerLuma.create(width, kPixelStorePrefix) || !chroma.create(width, kPixelStorePrefix) ||
        std::fseek(file_.get(), dataOffset_, SEEK_SET) != 0)
        return false;

    FILE* file = file_.get();
    const uint8_t* chroma1 = chroma.data();
    const uint8_t* chroma2 = chroma.data() + width / 2;
    // Each group consumes 3 × width bytes, so Base reads 256 groups of 2304 bytes. That is 589,824
    // bytes after 0x30000, ending exactly at kBaseImageEnd. Every height in the table is even, so
    // row r + 1 always exists.
    for (int32_t r = 0; r < height; r += 2) {
        if (std::fread(upperLuma.data(), width, 1, file) != 1 ||
            std::fread(lowerLuma.data(), width, 1, file) != 1 ||
            std::fread(chroma.data(), width, 1, file) != 1)
            return failDamaged("data ends early");
        uint8_t* upper = target.row(r);
        uint8_t* lower = target.row(r + 1);
        for (size_t x = 0; x < width; ++x) {
            // Each chroma sample covers two columns in both rows of the group, a 2 × 2 block.
            const int c1 = chroma1[x / 2] - kChroma1Zero;
            const int c2 = chroma2[x / 2] - kChroma2Zero;
            convertSample(upperLuma.data()[x], c1, c2, upper + 3 * x);
            convertSample(lowerLuma.data()[x], c1, c2, lower + 3 * x);
        }
        rowDone(r);
    }
    return true;
}


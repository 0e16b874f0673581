#include "readers/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileHeaderLength = 14;
constexpr uint32_t kCoreHeaderSize = 12;
// The fields open reads end at block offset 12 (core) and 20 (info).
constexpr uint32_t kCoreFieldsLength = 12;
constexpr uint32_t kInfoFieldsLength = 20;
// The V5 header, the longest; bit fields after a shorter header end before it.
constexpr uint32_t kLongestHeader = 124;
// From this size on the bit fields are inside the header, and from the next
// the alpha mask too.
constexpr uint32_t kHeaderWithMasks = 52;
constexpr uint32_t kHeaderWithAlphaMask = 56;
constexpr uint32_t kMasksOffset = 40;
// OS/2 2.x headers give compressions 3 and 4 other meanings.
constexpr uint32_t kOs2ShortHeader = 16;
constexpr uint32_t kOs2Header = 64;
// A V5 header's colour space type, and where it says an embedded profile lies.
constexpr uint32_t kColourSpaceOffset = 56;
constexpr uint32_t kProfileOffset = 112;
constexpr uint32_t kEmbeddedProfile = 0x4D424544; // "MBED"
constexpr uint16_t kSignatureBm = 0x4D42;
constexpr uint16_t kSignatureBa = 0x4142;

enum Compression : uint32_t {
    kPlain = 0,
    kRunLength8 = 1,
    kRunLength4 = 2,
    kBitFields = 3,
    kEmbeddedJpeg = 4,
    kEmbeddedPng = 5,
    kAlphaBitFields = 6,
};

constexpr std::array<uint32_t, 4> kDefaultMasks16{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<uint32_t, 4> kDefaultMasks32{0x00FF0000, 0x0000FF00, 0x000000FF, 0};

// A run-length stream needs no bytes for what an early end of bitmap
// leaves blank, so a few bytes could declare gigabytes of picture for the
// encoder to work through. Beyond the first megapixel no writer packs more
// than this many pixels into a byte.
constexpr uint64_t kMostRunLengthPixelsPerByte = 4096;
constexpr uint64_t kRunLengthPixelsAlwaysAllowed = uint64_t{1} << 20;

// One channel of a 16- or 32-bit pixel: the bits under its mask, scaled from
// their range to 0..255 with rounding. A channel wider than 16 bits counts
// its top 16; a channel without bits reads 0.
class MaskedChannel {
public:
    explicit MaskedChannel(uint32_t mask) : mask_(mask)
    {
        if (mask == 0) {
            levels_.assign(1, 0);
            return;
        }
        shift_ = static_cast<unsigned>(std::countr_zero(mask));
        const int width = std::popcount(mask);
        if (width > 16)
            shift_ += static_cast<unsigned>(width - 16);
        const uint32_t top = mask >> shift_;
        levels_.resize(size_t{top} + 1);
        for (uint32_t level = 0; level <= top; ++level)
            levels_[level] = static_cast<uint8_t>((uint64_t{level} * 255 + top / 2) / top);
    }
    uint8_t operator()(uint32_t pixel) const { return levels_[(pixel & mask_) >> shift_]; }

private:
    uint32_t mask_;
    unsigned shift_ = 0;
    std::vector<uint8_t> levels_;
};

// Rows of 16- or 32-bit pixels under bit fields, to RGB or, with an alpha
// mask, to ARGB; remembers whether alpha was ever other than 0 and ever
// other than opaque.
class MaskedPixels {
public:
    MaskedPixels(const std::array<uint32_t, 4>& masks, uint32_t bitCount)
        : red_(masks[0]), green_(masks[1]), blue_(masks[2]), alpha_(masks[3]),
          hasAlpha_(masks[3] != 0), bytesPerPixel_(bitCount / 8)
    {
    }

    void unpack(const uint8_t* in, uint8_t* out, int32_t width)
    {
        for (int32_t x = 0; x < width; ++x, in += bytesPerPixel_) {
            const uint32_t pixel = bytesPerPixel_ == 2 ? readLe16(in) : readLe32(in);
            if (hasAlpha_) {
                const uint8_t alpha = alpha_(pixel);
                alphaAny_ |= alpha;
                alphaAll_ &= alpha;
                *out++ = alpha;
            }
            *out++ = red_(pixel);
            *out++ = green_(pixel);
            *out++ = blue_(pixel);
        }
    }
    // Some pixel is not fully opaque, and alpha is not zero everywhere.
    bool sawTransparency() const { return hasAlpha_ && alphaAny_ != 0 && alphaAll_ != 255; }

private:
    MaskedChannel red_, green_, blue_, alpha_;
    bool hasAlpha_;
    uint32_t bytesPerPixel_;
    uint8_t alphaAny_ = 0;
    uint8_t alphaAll_ = 255;
};

void unpackIndices(const uint8_t* in, uint8_t* out, int32_t width, uint32_t bitCount)
{
    if (bitCount == 8) {
        std::copy(in, in + width, out);
        return;
    }
    const uint32_t perByte = 8 / bitCount;
    const unsigned mask = (1u << bitCount) - 1;
    for (int32_t x = 0; x < width; ++x) {
        const auto slot = static_cast<uint32_t>(x) % perByte;
        out[x] = static_cast<uint8_t>((in[static_cast<uint32_t>(x) / perByte] >>
                                       (8 - bitCount * (slot + 1))) & mask);
    }
}

// Blue, green, red in the first three of every `stride` bytes; the stride
// is a constant so that the 24-bit loop stays as tight as it was alone.
template <size_t stride>
void unpackBgr(const uint8_t* in, uint8_t* out, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, in += stride, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// Whether the mask's bits are one unbroken run.
bool contiguous(uint32_t mask)
{
    if (mask == 0)
        return true;
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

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
    runLength_ = false;
    masks_ = {};
    colours_ = {};
    uint8_t fileHeader[kFileHeaderLength];
    if (!readAt(file_.get(), 0, fileHeader, sizeof fileHeader))
        return false;
    const uint16_t signature = readLe16(fileHeader);
    if (signature != kSignatureBm && signature != kSignatureBa)
        return false;

    // The header block runs from the end of the file header to the pixels,
    // and must lie inside the file and hold every field read below.
    pixelDataOffset_ = readLe32(fileHeader + 10);
    if (pixelDataOffset_ <= kFileHeaderLength || pixelDataOffset_ > fileSize_)
        return false;
    const uint32_t blockLength = pixelDataOffset_ - kFileHeaderLength;
    const uint32_t available = std::min(blockLength, kLongestHeader);
    uint8_t block[kLongestHeader] = {};
    if (available < kCoreFieldsLength ||
        !readAt(file_.get(), kFileHeaderLength, block, available))
        return false;
    const uint32_t headerSize = readLe32(block);
    const bool core = headerSize == kCoreHeaderSize;
    if (available < (core ? kCoreFieldsLength : kInfoFieldsLength))
        return false;
    // Fields past the first 20 count only where both the header and the block hold them.
    const auto optionalField = [&](uint32_t offset) {
        return offset + 4 <= std::min(headerSize, available) ? readLe32(block + offset) : 0u;
    };

    // The same two plausibility tests for both layouts, on the raw words.
    if (static_cast<int32_t>(readLe32(block + 4)) < 1 || readLe32(block + 8) == 0)
        return false;

    uint32_t compression = kPlain;
    if (core) {
        width_ = readLe16(block + 4);
        height_ = readLe16(block + 6);
        bottomUp_ = true;
        bitCount_ = readLe16(block + 10);
    } else {
        width_ = readLe32(block + 4);
        const int32_t storedHeight = static_cast<int32_t>(readLe32(block + 8));
        bottomUp_ = storedHeight > 0;
        // Negated in unsigned arithmetic so that INT32_MIN cannot overflow.
        height_ = bottomUp_ ? static_cast<uint32_t>(storedHeight)
                            : 0u - static_cast<uint32_t>(storedHeight);
        bitCount_ = readLe16(block + 14);
        compression = headerSize >= kInfoFieldsLength ? readLe32(block + 16) : kPlain;
    }

    if (!acceptCoding(compression, headerSize))
        return false;
    const bool bitFields = compression == kBitFields || compression == kAlphaBitFields;
    if (bitCount_ == 16 || bitCount_ == 32) {
        if (!readMasks(block, available, headerSize, bitFields ? compression : kPlain))
            return false;
    } else if (bitCount_ <= 8) {
        const uint32_t declared = core ? 0 : optionalField(32);
        if (!readColourTable(uint64_t{kFileHeaderLength} + headerSize, core ? 3 : 4, declared))
            return false;
    }
    if (optionalField(kColourSpaceOffset) == kEmbeddedProfile)
        readProfile(optionalField(kProfileOffset), optionalField(kProfileOffset + 4));
    facts_.format = "BMP";
    facts_.variant = variantName();
    facts_.bilevel = bitCount_ == 1;
    return true;
}

// A V5 header's embedded profile lies where its offset from the header's
// start says; one that does not lie inside the file is dropped with a warning.
void BmpReader::readProfile(uint32_t offset, uint32_t length)
{
    const uint64_t start = uint64_t{kFileHeaderLength} + offset;
    if (length == 0 || start + length > fileSize_) {
        noteWarning("the colour profile lies outside the file and is dropped");
        return;
    }
    facts_.iccProfile.resize(length);
    if (!readAt(file_.get(), static_cast<long>(start), facts_.iccProfile.data(), length)) {
        facts_.iccProfile.clear();
        noteWarning("the colour profile cannot be read and is dropped");
    }
}

bool BmpReader::acceptCoding(uint32_t compression, uint32_t headerSize)
{
    const bool os2 = headerSize == kOs2ShortHeader || headerSize == kOs2Header;
    switch (compression) {
    case kPlain:
    case kRunLength8:
    case kRunLength4:
    case kAlphaBitFields:
        break;
    case kBitFields:
        if (os2)
            return refuseVariant("OS/2 BMP with Huffman coding");
        break;
    case kEmbeddedJpeg:
        return refuseVariant(os2 ? "24-bit run-length BMP" : "BMP with embedded JPEG");
    case kEmbeddedPng:
        return refuseVariant("BMP with embedded PNG");
    default:
        return refuseVariant("BMP compression " + std::to_string(compression));
    }
    if (bitCount_ != 1 && bitCount_ != 2 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 16 &&
        bitCount_ != 24 && bitCount_ != 32)
        return refuseVariant(std::to_string(bitCount_) + "-bit BMP");

    runLength_ = compression == kRunLength8 || compression == kRunLength4;
    const bool bitFields = compression == kBitFields || compression == kAlphaBitFields;
    // Each coding belongs to its depths; 24 bits under bit fields have been
    // read as plain triples all along.
    if ((compression == kRunLength8 && bitCount_ != 8) ||
        (compression == kRunLength4 && bitCount_ != 4) ||
        (bitFields && bitCount_ != 16 && bitCount_ != 32 &&
         !(compression == kBitFields && bitCount_ == 24)))
        return failDamaged("compression " + std::to_string(compression) + " on " +
                           std::to_string(bitCount_) + "-bit pixels");
    if (!runLength_)
        return true;
    if (!bottomUp_)
        return refuseVariant("top-down run-length BMP");
    const uint64_t dataBytes = fileSize_ - pixelDataOffset_;
    if (uint64_t{width_} * height_ >
        kRunLengthPixelsAlwaysAllowed + dataBytes * kMostRunLengthPixelsPerByte)
        return refuseVariant("run-length BMP with under 1 byte of data per " +
                             std::to_string(kMostRunLengthPixelsPerByte) + " pixels");
    return true;
}

bool BmpReader::readMasks(const uint8_t* block, uint32_t blockLength, uint32_t headerSize,
                          uint32_t compression)
{
    if (compression == kPlain) {
        masks_ = bitCount_ == 16 ? kDefaultMasks16 : kDefaultMasks32;
        return true;
    }
    // Inside a V2 header or longer; after a shorter one.
    const uint32_t start = headerSize >= kHeaderWithMasks ? kMasksOffset : headerSize;
    const uint32_t count =
        compression == kAlphaBitFields || headerSize >= kHeaderWithAlphaMask ? 4 : 3;
    if (uint64_t{start} + 4 * count > blockLength)
        return failDamaged("bit fields missing");
    for (uint32_t k = 0; k < count; ++k)
        masks_[k] = readLe32(block + start + 4 * k);
    const uint32_t pixelBits = bitCount_ == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (const uint32_t mask : masks_)
        if ((mask & ~pixelBits) != 0 || !contiguous(mask))
            return failDamaged("bit fields outside the pixel or with gaps");
    return true;
}

bool BmpReader::readColourTable(uint64_t start, uint32_t entryLength, uint32_t declaredCount)
{
    // A count of 0 means a full table; none is larger than the depth allows,
    // nor than the bytes before the pixels.
    const uint32_t full = 1u << bitCount_;
    uint32_t count = declaredCount == 0 ? full : std::min(declaredCount, full);
    // Some writers give the offset of 24-bit files, just past the header,
    // whatever the depth: the pixels then follow the table, which the offset
    // leaves no room for. Taken so when the file holds the pixels there.
    const uint64_t tableEnd = start + uint64_t{count} * entryLength;
    if (pixelDataOffset_ <= start && tableEnd + storedDataLength() <= fileSize_) {
        pixelDataOffset_ = static_cast<uint32_t>(tableEnd);
        noteWarning("the pixel data offset points into the colour table");
    }
    count = start < pixelDataOffset_
                ? std::min(count, static_cast<uint32_t>(pixelDataOffset_ - start) / entryLength)
                : 0;
    uint8_t table[256 * 4];
    if (count > 0 && !readAt(file_.get(), static_cast<long>(start), table, size_t{count} * entryLength))
        return false;
    bool gray = true;
    for (uint32_t k = 0; k < full; ++k) {
        if (k < count) {
            const uint8_t* entry = table + size_t{k} * entryLength;
            colours_[k] = {entry[2], entry[1], entry[0]};
        }
        gray = gray && colours_[k][0] == colours_[k][1] && colours_[k][1] == colours_[k][2];
    }
    facts_.gray = gray;
    return true;
}

std::string BmpReader::variantName() const
{
    const std::string depth = std::to_string(bitCount_) + "-bit";
    if (bitCount_ <= 8)
        return depth + " palette" + (runLength_ ? ", run-length" : "");
    if (bitCount_ == 24)
        return depth;
    const int red = std::popcount(masks_[0]);
    const int green = std::popcount(masks_[1]);
    const int blue = std::popcount(masks_[2]);
    std::string name = depth;
    if (bitCount_ != 32 || red != 8 || green != 8 || blue != 8)
        name += ' ' + std::to_string(red) + "-" + std::to_string(green) + "-" + std::to_string(blue);
    return masks_[3] != 0 ? name + " with alpha" : name;
}

uint64_t BmpReader::pixelBytesPerRow() const
{
    return (uint64_t{width_} * bitCount_ + 7) / 8;
}

// The stored rows but the last one's padding, which some writers leave out.
uint64_t BmpReader::storedDataLength() const
{
    const uint64_t storedRowLength = (uint64_t{width_} * bitCount_ + 31) / 32 * 4;
    return height_ == 0 ? 0 : storedRowLength * (height_ - 1) + pixelBytesPerRow();
}

bool BmpReader::readPixels()
{
    if (width_ > INT32_MAX || height_ > INT32_MAX)
        return false;
    return runLength_ ? readRunLengthRows() : readStoredRows();
}

void BmpReader::copyColourTable()
{
    PaletteEntry* entries = target_->palette().entries();
    for (int32_t k = 0; k < target_->paletteSize(); ++k)
        entries[k] = {colours_[k][0], colours_[k][1], colours_[k][2], 0, 0};
}

bool BmpReader::readStoredRows()
{
    // Rows are padded to whole 32-bit words. A file too short for the rows
    // it declares would fail anyway; finding that out before the picture is
    // allocated keeps a few hostile bytes from claiming gigabytes.
    const uint64_t storedRowLength = (uint64_t{width_} * bitCount_ + 31) / 32 * 4;
    if (uint64_t{pixelDataOffset_} + storedDataLength() > fileSize_)
        return failDamaged("data ends early");
    const bool paletted = bitCount_ <= 8;
    const bool alpha = masks_[3] != 0;
    if (!prepareTarget(paletted ? 8 : alpha ? 32 : 24, paletted ? 1 << bitCount_ : 0))
        return false;
    if (paletted)
        copyColourTable();
    const bool blueGreenRed = bitCount_ == 24 || (bitCount_ == 32 && masks_ == kDefaultMasks32);
    std::unique_ptr<MaskedPixels> masked;
    if (!paletted && !blueGreenRed)
        masked = std::make_unique<MaskedPixels>(masks_, bitCount_);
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
        // The last stored row may lack its padding.
        const ssize_t got = pread(descriptor, stored.get(), storedRowLength, offset);
        if (got < static_cast<ssize_t>(pixelBytesPerRow()))
            return failDamaged("data ends early");
        if (paletted)
            unpackIndices(stored.get(), target.row(i), width, bitCount_);
        else if (bitCount_ == 24)
            unpackBgr<3>(stored.get(), target.row(i), width);
        else if (blueGreenRed)
            unpackBgr<4>(stored.get(), target.row(i), width);
        else
            masked->unpack(stored.get(), target.row(i), width);
        rowDone(i);
    }
    // Known only now; rowsFinalInOrder() kept every row from the writer
    // until this point.
    facts_.alpha = alpha && masked->sawTransparency();
    return true;
}

bool BmpReader::readRunLengthRows()
{
    if (pixelDataOffset_ >= fileSize_ && !salvage_)
        return failDamaged("data ends early");
    if (!prepareTarget(8, 1 << bitCount_))
        return false;
    copyColourTable();
    FILE* file = file_.get();
    if (std::fseek(file, pixelDataOffset_, SEEK_SET) != 0)
        return failDamaged("data ends early");

    PixelImage& target = *target_;
    const int32_t width = target.width();
    const int32_t height = target.height();
    const bool fourBits = bitCount_ == 4;
    // The pen: rows count from the bottom, as stored; x stops at the right
    // edge, so that runs past it are dropped.
    int32_t x = 0;
    int32_t row = 0;
    const auto put = [&](int32_t count, auto indexAt) {
        const int32_t fits = std::min(count, width - x);
        uint8_t* out = target.row(height - 1 - row) + x;
        for (int32_t k = 0; k < fits; ++k)
            out[k] = indexAt(k);
        x += fits;
    };
    const auto nextRow = [&] { rowDone(row++); };

    // Every step reads at least two bytes and writes at most 255 pixels or
    // passes at most 255 rows, so the work is bounded by the data's length.
    uint8_t literal[256];
    bool ended = false;
    while (row < height && !ended) {
        const int count = getc_unlocked(file);
        const int code = getc_unlocked(file);
        if (code < 0)
            break;
        if (count > 0) {
            const auto value = static_cast<uint8_t>(code);
            if (fourBits)
                put(count, [&](int32_t k) { return k % 2 == 0 ? value >> 4 : value & 0x0F; });
            else
                put(count, [&](int32_t) { return value; });
            continue;
        }
        switch (code) {
        case 0: // end of line
            nextRow();
            x = 0;
            continue;
        case 1: // end of bitmap
            ended = true;
            continue;
        case 2: { // delta: right and up
            const int right = getc_unlocked(file);
            const int up = getc_unlocked(file);
            if (up < 0)
                break;
            for (int k = 0; k < up && row < height; ++k)
                nextRow();
            x = std::min(width, x + right);
            continue;
        }
        default: { // a literal run, padded to a whole 16-bit word
            const size_t bytes = fourBits ? static_cast<size_t>(code + 1) / 2 : static_cast<size_t>(code);
            if (std::fread(literal, 1, bytes + bytes % 2, file) < bytes)
                break;
            if (fourBits)
                put(code, [&](int32_t k) {
                    return k % 2 == 0 ? literal[k / 2] >> 4 : literal[k / 2] & 0x0F;
                });
            else
                put(code, [&](int32_t k) { return literal[k]; });
            continue;
        }
        }
        break; // the data ran out inside an escape
    }
    // Data that stops once the last row is full lacks only its end marks.
    if (ended || row >= height || (row == height - 1 && x == width))
        return true;
    if (!salvage_)
        return failDamaged("data ends early");
    noteDamage("data ends early");
    return true;
}

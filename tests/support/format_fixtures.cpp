/*
 * Builds test files in BMP, PCX, Photo CD, PNG and TIFF, either as byte vectors or as files on
 * disk. BMP, PCX and Photo CD bytes are placed by hand with the little-endian helpers at the top.
 * For BMP, BmpRunLengthWriter or bmpStoredRows produces the pixel data and makeBmp fills in the
 * headers around it. PNG goes through libpng in runPngWrite after makePng prepares every buffer in
 * a PngWriteJob, while makeRawPng, pngChunk and findPngChunk assemble or edit chunk streams
 * directly with zlib. TIFF pages are written to a path by libtiff, and setTiffTag patches a loaded
 * little-endian file afterwards.
 */
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

// Writes the low byte first. vector::at throws std::out_of_range if either byte lies past the end,
// so a patch offset outside the file cannot write silently.
void putLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// Writes the low half at `offset` and the high half at offset + 2, so 0x12345678 becomes 78 56 34
// 12.
void putLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    putLe16(bytes, offset, static_cast<uint16_t>(value));
    putLe16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

namespace {

// Writes the most significant byte first, as PNG stores lengths, sizes and CRCs: 13 becomes 00 00
// 00 0D.
void putBe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace

// ---- BMP ---------------------------------------------------------------

namespace {

// Second bytes of the escapes that follow a zero count byte in BMP run-length data.
constexpr uint32_t kBmpEndOfLine = 0, kBmpEndOfBitmap = 1, kBmpDelta = 2;
// Stretches of index 0 at least this long are skipped with a delta.
constexpr int kBmpShortestSkip = 4;

// Masks given in the options win. Otherwise 16 bits get 5-5-5 and other depths 8-8-8, with the top
// bit or top byte as alpha only for compression 6. A zero fourth mask is skipped by bmpStoredRows
// and written as 0 in the header.
std::vector<uint32_t> bmpMasks(const BmpFixtureOptions& options)
{
    if (!options.masks.empty())
        return options.masks;
    const bool alpha = options.compression == 6;
    if (options.bitCount == 16)
        return {0x7C00, 0x03E0, 0x001F, alpha ? 0x8000u : 0u};
    return {0x00FF0000, 0x0000FF00, 0x000000FF, alpha ? 0xFF000000u : 0u};
}

// The run-length data of an index picture, rows bottom first, as a simple
// writer would make it.
class BmpRunLengthWriter {
public:
    // Keeps a reference to `indices`, so the picture must outlive encode(). With `fourBits`, one
    // run byte packs two alternating 4-bit indices.
    BmpRunLengthWriter(const TestPicture& indices, bool fourBits)
        : indices_(indices), fourBits_(fourBits)
    {
    }

    // Walks the stored rows as one stream. It finds the next nonzero pixel and moves there with an
    // end of line and deltas when that pixel is on a later row or at least kBmpShortestSkip pixels
    // ahead; otherwise the few zeros stay inside the coded segment. E.g. stored row 5 5 5 0 0 0 0
    // 7 gives run {3,5}, delta {0,2,4,0}, then {1,7}. Trailing zeros of the picture are never
    // coded.
    std::vector<uint8_t> encode()
    {
        const int width = indices_.width;
        const int total = width * indices_.height;
        int x = 0, row = 0;
        for (;;) {
            // Linear position in stored order. After a segment x may equal width, which lands on
            // the start of the next row.
            int next = row * width + x;
            while (next < total && at(next % width, next / width) == 0)
                ++next;
            // Only zeros remain, so the rest is left to the end-of-bitmap escape.
            if (next == total)
                break;
            const int nextX = next % width, nextRow = next / width;
            if (nextRow != row || nextX - x >= kBmpShortestSkip) {
                // Deltas only move right and up, so reaching a column to the left first needs an
                // end of line to column 0 of the next row.
                if (nextX < x) {
                    out_.insert(out_.end(), {0, kBmpEndOfLine});
                    ++row;
                    x = 0;
                }
                // Each delta moves at most 255 pixels right and 255 rows up, so long gaps take
                // several deltas.
                while (x < nextX || row < nextRow) {
                    const int right = std::min(255, nextX - x), up = std::min(255, nextRow - row);
                    out_.insert(out_.end(), {0, kBmpDelta, uint8_t(right), uint8_t(up)});
                    x += right;
                    row += up;
                }
            }
            // The segment may start on the zeros of a short gap; they are coded as index 0 like
            // any other pixel.
            const int end = segmentEnd(x, row);
            encodeSegment(x, end, row);
            x = end;
        }
        out_.insert(out_.end(), {0, kBmpEndOfBitmap});
        return out_;
    }

private:
    // Stored row `row` is picture row height - 1 - row.
    uint8_t at(int x, int row) const { return indices_.pixel(x, indices_.height - 1 - row)[0]; }

    // Where the pixels from `x` stop being written one by one: at the row's
    // end, where only zeros follow, or where a long stretch of zeros starts.
    int segmentEnd(int x, int row) const
    {
        // For each candidate stop, counts the zeros starting there. A stretch of at least
        // kBmpShortestSkip zeros, or any zeros reaching the row's end, ends the segment so that
        // encode() can skip them with a delta or the next row.
        for (int end = x; end < indices_.width; ++end) {
            int zeros = 0;
            while (end + zeros < indices_.width && at(end + zeros, row) == 0)
                ++zeros;
            if (zeros >= kBmpShortestSkip || (zeros > 0 && end + zeros == indices_.width))
                return end;
        }
        return indices_.width;
    }

    // How many pixels from `x` one coded run can repeat: one index, or with
    // 4 bits two alternating ones.
    int runAt(int x, int end, int row) const
    {
        // Run 1 is the pixel itself. The run extends while the next pixel equals the first (8
        // bits) or the one of matching parity (4 bits), capped at 255 by the count byte; e.g. 4
        // bits and 3 7 3 7 3 gives 5.
        int run = 1;
        while (x + run < end && run < 255 && at(x + run, row) == at(x + (fourBits_ ? run % 2 : 0), row))
            ++run;
        return run;
    }

    void encodeSegment(int x, int end, int row)
    {
        while (x < end) {
            const int run = runAt(x, end, row);
            // Runs shorter than 3 are not given a two-byte run code; they join a literal instead.
            if (run >= 3) {
                // run >= 3 guarantees that x + 1 lies in the segment, so reading it stays in
                // range; only 4-bit runs use it.
                const uint8_t first = at(x, row), second = at(x + 1, row);
                out_.insert(out_.end(), {uint8_t(run), uint8_t(fourBits_ ? first << 4 | second : first)});
                x += run;
                continue;
            }
            int literal = 1;
            // The literal grows until a position starts a run of 3 or more, the segment ends, or
            // it reaches 255 pixels.
            while (x + literal < end && literal < 255 && runAt(x + literal, end, row) < 3)
                ++literal;
            // Absolute mode needs a count of 3 or more, because 0, 1 and 2 after a zero are the
            // escapes. One or two pixels are therefore written as runs of one.
            if (literal < 3) {
                for (int k = 0; k < literal; ++k)
                    out_.insert(out_.end(), {1, uint8_t(fourBits_ ? at(x + k, row) << 4 : at(x + k, row))});
            } else {
                out_.insert(out_.end(), {0, uint8_t(literal)});
                std::vector<uint8_t> packed;
                for (int k = 0; k < literal; ++k) {
                    if (!fourBits_)
                        packed.push_back(at(x + k, row));
                    else if (k % 2 == 0)
                        packed.push_back(uint8_t(at(x + k, row) << 4));
                    else
                        packed.back() |= at(x + k, row);
                }
                // Absolute data is padded to a 16-bit boundary: 5 pixels at 4 bits pack into 3
                // bytes and get one zero byte.
                if (packed.size() % 2 == 1)
                    packed.push_back(0);
                out_.insert(out_.end(), packed.begin(), packed.end());
            }
            x += literal;
        }
    }

    // Held by reference, not copied.
    const TestPicture& indices_;
    const bool fourBits_;
    // Collects the escapes in order; encode() appends to it and returns a copy.
    std::vector<uint8_t> out_;
};

// Rows as stored, bottom row first unless `topDown`, each padded to a whole
// 32-bit word.
std::vector<uint8_t> bmpStoredRows(const TestPicture& picture, const BmpFixtureOptions& options,
                                   bool topDown)
{
    // Row length is rounded up to whole 32-bit words: 3 pixels at 24 bits is 72 bits, and (72 +
    // 31) / 32 * 4 = 12 bytes.
    const size_t storedRow = (static_cast<size_t>(picture.width) * options.bitCount + 31) / 32 * 4;
    std::vector<uint8_t> rows(storedRow * picture.height);
    const std::vector<uint32_t> masks = bmpMasks(options);
    for (int i = 0; i < picture.height; ++i) {
        // Stored row i is picture row i when top-down, else height - 1 - i.
        const int y = topDown ? i : picture.height - 1 - i;
        uint8_t* out = rows.data() + storedRow * i;
        // Filler that would show if it ever reached the picture.
        std::fill(out, out + storedRow, uint8_t{0xEE});
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* sample = picture.pixel(x, y);
            switch (options.bitCount) {
            case 1:
            case 2:
            case 4: {
                // Pixels fill each byte from its high bits: at 4 bits, x = 0 shifts by 4 and x = 1
                // by 0; at 1 bit, x = 2 shifts by 5.
                const int perByte = 8 / options.bitCount, shift = 8 - options.bitCount * (x % perByte + 1);
                uint8_t& packed = out[x / perByte];
                // The first pixel of each byte clears the 0xEE filler, so unused low bits of a
                // partial last byte end up 0.
                if (x % perByte == 0)
                    packed = 0;
                packed |= uint8_t(sample[0] << shift);
                break;
            }
            case 8:
                out[x] = sample[0];
                break;
            // BMP stores 24-bit pixels as blue, green, red.
            case 24:
                out[3 * x] = sample[2];
                out[3 * x + 1] = sample[1];
                out[3 * x + 2] = sample[0];
                break;
            default: { // 16 and 32 bits under masks
                uint32_t pixel = 0;
                // Each channel keeps its top popcount(mask) bits, shifted to the mask's lowest set
                // bit. Red 255 under 0x7C00 becomes 255 >> 3 = 31, then 31 << 10 = 0x7C00.
                for (size_t c = 0; c < masks.size(); ++c) {
                    const int bits = std::popcount(masks[c]);
                    if (bits == 0)
                        continue;
                    EXPECT_LE(bits, 8) << "the writer keeps at most 8 bits a channel";
                    // Channels 0 to 2 come from red, green and blue. The alpha mask takes the
                    // fourth sample of a 4-channel picture, or 255 when the picture has none.
                    const uint8_t value = c < 3 ? sample[c] : picture.channels == 4 ? sample[3] : 255;
                    pixel |= uint32_t(value >> (8 - bits)) << std::countr_zero(masks[c]);
                }
                // The pixel is written little-endian in bitCount / 8 bytes, that is 2 or 4.
                uint8_t* at = out + x * options.bitCount / 8;
                for (int k = 0; k < options.bitCount / 8; ++k)
                    at[k] = uint8_t(pixel >> (8 * k));
            }
            }
        }
    }
    return rows;
}

} // namespace

std::vector<uint8_t> makeBmp(const TestPicture& picture, const BmpFixtureOptions& options)
{
    const bool core = options.coreHeader;
    // The 12-byte core header ignores options.headerSize.
    const size_t headerSize = core ? 12 : options.headerSize;
    const bool bitFields = options.compression == 3 || options.compression == 6;
    // Masks sit after the header only when it is shorter than 52 bytes: 12 bytes for three masks,
    // or 16 with alpha for compression 6.
    const size_t masksAfterHeader =
        bitFields && headerSize < 52 ? (options.compression == 6 ? 16 : 12) : 0;
    const size_t colourCount = options.colours.size() / 3;
    // Core tables hold 3-byte triples; info tables hold 4-byte entries whose fourth byte stays 0.
    const size_t colourTable = colourCount * (core ? 3 : 4);
    // E.g. a 40-byte header, 8 bits and 256 colours give 14 + 40 + 0 + 1024 = 1078.
    const size_t pixelOffset = kBmpHeaderBlock + headerSize + masksAfterHeader + colourTable;
    // The core header has 16-bit unsigned sizes, so it is always bottom-up.
    const bool topDown = options.topDown && !core;
    const bool runLength = options.compression == 1 || options.compression == 2;
    // Compression 1 codes 8-bit indices and compression 2 codes 4-bit ones.
    const std::vector<uint8_t> data =
        runLength ? BmpRunLengthWriter(picture, options.compression == 2).encode()
                  : bmpStoredRows(picture, options, topDown);
    std::vector<uint8_t> bytes(pixelOffset, 0);
    bytes.insert(bytes.end(), data.begin(), data.end());

    bytes[0] = 'B';
    bytes[1] = options.signatureBa ? 'A' : 'M';
    // File size, taken after the pixel data is appended.
    putLe32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    putLe32(bytes, kBmpPixelOffsetField, static_cast<uint32_t>(pixelOffset));
    putLe32(bytes, kBmpHeaderBlock, static_cast<uint32_t>(headerSize));
    if (core) {
        putLe16(bytes, 18, static_cast<uint16_t>(picture.width));
        putLe16(bytes, 20, static_cast<uint16_t>(picture.height));
        putLe16(bytes, 22, 1);
        putLe16(bytes, 24, options.bitCount);
    } else {
        putLe32(bytes, 18, static_cast<uint32_t>(picture.width));
        // A top-down height is stored negated; the cast keeps its two's-complement bits, so height
        // 4 becomes 0xFFFFFFFC.
        putLe32(bytes, 22, static_cast<uint32_t>(topDown ? -picture.height : picture.height));
        putLe16(bytes, 26, 1);
        putLe16(bytes, 28, options.bitCount);
        putLe32(bytes, 30, options.compression);
        // Image size is the byte count of the stored or coded data.
        putLe32(bytes, 34, static_cast<uint32_t>(data.size()));
        // Colours used is 0 when the table has at least 2^bitCount entries, as for a full table.
        putLe32(bytes, 46, colourCount < (size_t{1} << options.bitCount) ? uint32_t(colourCount) : 0);
        // Only V4 and V5 headers (108 and 124 bytes) reach offset 70, the colour-space field after
        // the four masks.
        if (headerSize >= 108)
            putLe32(bytes, 70, 0x73524742); // colour space "sRGB"
    }
    if (bitFields) {
        const std::vector<uint32_t> masks = bmpMasks(options);
        // Masks after the header number 3 or 4, according to the space reserved for them. Masks
        // inside the header start at header offset 40, with four of them from a 56-byte header on.
        // Entries missing from a short masks vector are written as 0.
        const size_t count = masksAfterHeader > 0 ? masksAfterHeader / 4 : headerSize >= 56 ? 4 : 3;
        for (size_t k = 0; k < count; ++k)
            putLe32(bytes, kBmpHeaderBlock + (masksAfterHeader > 0 ? headerSize : 40) + 4 * k,
                    k < masks.size() ? masks[k] : 0);
    }
    for (size_t k = 0; k < colourCount; ++k) {
        // Table entries end where the pixel data starts, at pixelOffset.
        uint8_t* entry = bytes.data() + pixelOffset - colourTable + k * (core ? 3 : 4);
        // Triples are given red, green, blue and stored blue, green, red.
        entry[0] = options.colours[3 * k + 2];
        entry[1] = options.colours[3 * k + 1];
        entry[2] = options.colours[3 * k];
    }
    return bytes;
}

// ---- PCX ---------------------------------------------------------------

std::vector<uint8_t> makePcxHeader(const PcxHeaderFields& fields)
{
    // Starts from 128 zeroed bytes; every field not set here, including the 16-colour palette area
    // at 16 to 63, stays 0.
    std::vector<uint8_t> header(kPcxHeaderLength, 0);
    header[0] = 10; // manufacturer
    header[1] = 5;  // version 3.0
    header[2] = 1;  // run-length encoding
    header[3] = fields.bitsPerPixel;
    putLe16(header, 4, fields.xmin);
    putLe16(header, 6, fields.ymin);
    putLe16(header, 8, fields.xmax);
    putLe16(header, 10, fields.ymax);
    header[65] = fields.planes;
    putLe16(header, 66, fields.bytesPerLine);
    putLe16(header, 68, 1); // colour palette
    return header;
}

std::vector<uint8_t> encodePcxLine(const std::vector<uint8_t>& line)
{
    std::vector<uint8_t> coded;
    // Runs stop at 63, the largest count the six low bits of a 0xC0 prefix can hold, and never
    // cross the line's end.
    for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == line[i])
            ++run;
        // A lone byte below 0xC0 is written bare. A lone byte of 0xC0 or more would read as a
        // count, so it gets a run of one: 0xC5 becomes C1 C5, and 7 7 7 becomes C3 07.
        if (run > 1 || line[i] >= 0xC0)
            coded.push_back(static_cast<uint8_t>(0xC0 | run));
        coded.push_back(line[i]);
        i += run;
    }
    return coded;
}

std::vector<uint8_t> makePcxPalette()
{
    // Index k maps to (k, 255 - k, 7k mod 256), so neighbouring indices differ in every channel.
    std::vector<uint8_t> palette(768);
    for (int k = 0; k < 256; ++k) {
        palette[3 * k] = static_cast<uint8_t>(k);
        palette[3 * k + 1] = static_cast<uint8_t>(255 - k);
        palette[3 * k + 2] = static_cast<uint8_t>(k * 7);
    }
    return palette;
}

std::vector<uint8_t> makePcx(const TestPicture& picture, const std::vector<uint8_t>& palette)
{
    // One channel means 256-colour indices. Anything else is written as three planes from the
    // first three samples.
    const bool paletted = picture.channels == 1;
    const int planes = paletted ? 1 : 3;
    // Plane lines are rounded up to an even length: width 5 gives 6.
    const uint16_t bytesPerLine = static_cast<uint16_t>((picture.width + 1) & ~1);
    // xmax and ymax are inclusive, hence width - 1 and height - 1.
    std::vector<uint8_t> bytes = makePcxHeader({0, 0, static_cast<uint16_t>(picture.width - 1),
                                                static_cast<uint16_t>(picture.height - 1), 8,
                                                static_cast<uint8_t>(planes), bytesPerLine});
    for (int y = 0; y < picture.height; ++y) {
        // The planes of one scan line follow each other, each bytesPerLine long with padding bytes
        // 0, and the whole line is coded as one.
        std::vector<uint8_t> line(static_cast<size_t>(planes) * bytesPerLine, 0);
        for (int plane = 0; plane < planes; ++plane)
            for (int x = 0; x < picture.width; ++x)
                line[plane * bytesPerLine + x] = picture.pixel(x, y)[plane];
        const std::vector<uint8_t> coded = encodePcxLine(line);
        bytes.insert(bytes.end(), coded.begin(), coded.end());
    }
    if (paletted) {
        // The marker byte 0x0C precedes the 768-byte palette at the file's end.
        bytes.push_back(0x0C);
        bytes.insert(bytes.end(), palette.begin(), palette.end());
    }
    return bytes;
}

// ---- Photo CD ----------------------------------------------------------

namespace {

// Where one uncompressed resolution's samples sit in the image pack: its size and its byte offset.
struct PhotoCdLayout {
    int width;
    int height;
    size_t offset;
};
// Indexed by resolution 0 to 2, each step doubling width and height.
constexpr PhotoCdLayout kPhotoCdLayouts[] = {{192, 128, 0x2000}, {384, 256, 0xB800},
                                             {768, 512, 0x30000}};

} // namespace

PhotoCdSamples uniformPhotoCdSamples(int resolution, uint8_t luma, uint8_t chroma1,
                                     uint8_t chroma2)
{
    // The resolution indexes the table unchecked, so it must be 0, 1 or 2.
    const PhotoCdLayout& layout = kPhotoCdLayouts[resolution];
    PhotoCdSamples samples{resolution, layout.width, layout.height, {}, {}, {}};
    // There is one chroma sample per 2 x 2 block: 192 x 128 gives 96 x 64 = 6144.
    const size_t blocks = static_cast<size_t>(layout.width / 2) * (layout.height / 2);
    samples.luma.assign(static_cast<size_t>(layout.width) * layout.height, luma);
    samples.chroma1.assign(blocks, chroma1);
    samples.chroma2.assign(blocks, chroma2);
    return samples;
}

std::vector<uint8_t> makePhotoCd(const PhotoCdSamples& samples, bool signature)
{
    // The buffer is zero-filled to the 1 MiB minimum, so every layout's data fits: Base ends at
    // 0x30000 + 256 * 2304 = 786432 bytes.
    std::vector<uint8_t> bytes(kPhotoCdMinimumLength, 0);
    if (signature)
        std::memcpy(bytes.data() + kPhotoCdSignatureOffset, "PCD_IPI", 7);
    const PhotoCdLayout& layout = kPhotoCdLayouts[samples.resolution];
    const size_t width = static_cast<size_t>(layout.width);
    const size_t half = width / 2;
    for (int pair = 0; pair < layout.height / 2; ++pair) {
        // Each pair of rows is one group of 3 * width bytes: two luma rows, then a half-width row
        // of each chroma plane. At Base/16 that is 576 bytes a group, 64 groups.
        uint8_t* group = bytes.data() + layout.offset + 3 * width * pair;
        // memcpy reads the sample vectors unchecked, so they must be at least the layout's size,
        // as uniformPhotoCdSamples makes them.
        std::memcpy(group, &samples.luma[2 * pair * width], width);
        std::memcpy(group + width, &samples.luma[(2 * pair + 1) * width], width);
        std::memcpy(group + 2 * width, &samples.chroma1[pair * half], half);
        std::memcpy(group + 2 * width + half, &samples.chroma2[pair * half], half);
    }
    return bytes;
}

// ---- PNG ---------------------------------------------------------------

namespace {

// libpng's write callback. The io pointer set by png_set_write_fn is the output vector, and each
// block is appended in order.
void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so a flush has nothing to do.
void flushNothing(png_structp) {}

// Everything a libpng write needs, prepared outside the function that arms
// the jump so that no destructor lives in the frame libpng may jump over.
struct PngWriteJob {
    const TestPicture* picture;
    const PngFixtureOptions* options;
    // Row pointers into makePng's sample buffer, which must outlive the write.
    std::vector<png_bytep> rows;
    // Palette triples converted to png_color; empty means no PLTE chunk.
    std::vector<png_color> palette;
    // The single transparent sample for non-palette colour types.
    png_color_16 transparentColour;
    // Receives the encoded file through appendPngBytes.
    std::vector<uint8_t>* out;
};

// Returns false when the structs cannot be made or libpng reports an error. On an error libpng
// jumps back to the setjmp, which then returns nonzero, and the structs are freed.
bool runPngWrite(PngWriteJob& job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const PngFixtureOptions& options = *job.options;
    // The sink must be set before png_write_info writes anything.
    png_set_write_fn(png, job.out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, job.picture->width, job.picture->height, options.bitDepth,
                 options.colourType, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!job.palette.empty())
        png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
    // Palette files take one alpha per palette entry; other colour types take the single colour
    // prepared in makePng.
    if (!options.transparency.empty()) {
        if (options.colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, options.transparency.data(),
                         static_cast<int>(options.transparency.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &job.transparentColour);
    }
    if (options.gamma)
        png_set_gAMA(png, info, *options.gamma);
    if (options.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!options.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(options.exif.size()),
                       const_cast<png_bytep>(options.exif.data()));
    if (!options.iccProfile.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, options.iccProfile.data(),
                     static_cast<png_uint_32>(options.iccProfile.size()));
    // Writes the chunks set above before any row. png_set_packing then makes libpng pack the
    // one-byte-a-sample rows down to 1, 2 or 4 bits.
    png_write_info(png, info);
    if (options.bitDepth < 8)
        png_set_packing(png);
    png_write_image(png, job.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<uint8_t> makePng(const TestPicture& picture, const PngFixtureOptions& options)
{
    // One byte a sample below 16 bits (libpng packs them), two big-endian bytes at 16.
    const int sampleBytes = options.bitDepth == 16 ? 2 : 1;
    // Depths below 8 keep only the low bits: depth 2 gives mask 3, so a sample of 6 becomes 2.
    const uint8_t mask = static_cast<uint8_t>(options.bitDepth >= 8 ? 0xFF : (1 << options.bitDepth) - 1);
    const size_t rowLength = static_cast<size_t>(picture.width) * picture.channels * sampleBytes;
    std::vector<uint8_t> samples(rowLength * picture.height);
    // picture.pixels is row-major with width * channels samples a row, matching rowLength.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t value = picture.pixels[i] & mask;
        // At 16 bits both bytes get the 8-bit value, so 0x12 becomes 0x1212, the value times 257.
        if (sampleBytes == 2) {
            samples[2 * i] = value;
            samples[2 * i + 1] = value;
        } else {
            samples[i] = value;
        }
    }

    std::vector<uint8_t> out;
    // Everything with a destructor lives here, outside runPngWrite's setjmp frame.
    PngWriteJob job{&picture, &options, {}, {}, {}, &out};
    for (int y = 0; y < picture.height; ++y)
        job.rows.push_back(samples.data() + rowLength * y);
    // Only whole triples count; a trailing partial triple is dropped.
    for (size_t k = 0; k + 2 < options.palette.size(); k += 3)
        job.palette.push_back({options.palette[k], options.palette[k + 1], options.palette[k + 2]});
    if (!options.transparency.empty() && options.colourType != PNG_COLOR_TYPE_PALETTE) {
        const auto& t = options.transparency;
        // Gray uses the first byte and so does red; green and blue fall back to it when fewer than
        // three bytes are given.
        job.transparentColour.gray = t[0];
        job.transparentColour.red = t[0];
        job.transparentColour.green = t.size() > 1 ? t[1] : t[0];
        job.transparentColour.blue = t.size() > 2 ? t[2] : t[0];
    }
    // On failure the test is marked failed but carries on with an empty file.
    if (!runPngWrite(job)) {
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    return out;
}

std::vector<uint8_t> pngSignature()
{
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data)
{
    // Length, type and CRC add 12 bytes to the data.
    std::vector<uint8_t> chunk(8 + data.size() + 4);
    putBe32(chunk, 0, static_cast<uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The CRC-32 covers type and data only, not the length, starting from zlib's initial value.
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4,
                            static_cast<uInt>(4 + data.size()));
    putBe32(chunk, 8 + data.size(), static_cast<uint32_t>(crc));
    return chunk;
}

std::vector<uint8_t> makeRawPng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                                const std::vector<uint8_t>& rawRows,
                                const std::vector<std::vector<uint8_t>>& chunksBeforeData)
{
    // Bytes 10 to 12 (compression, filter and interlace) stay 0.
    std::vector<uint8_t> header(13, 0);
    putBe32(header, 0, width);
    putBe32(header, 4, height);
    header[8] = static_cast<uint8_t>(bitDepth);
    header[9] = static_cast<uint8_t>(colourType);
    // compressBound is the largest size compress can produce; the buffer is trimmed to the real
    // length afterwards.
    uLongf deflatedLength = compressBound(static_cast<uLong>(rawRows.size()));
    std::vector<uint8_t> deflated(deflatedLength);
    // A failed compress marks the test failed but still returns a file.
    EXPECT_EQ(compress(deflated.data(), &deflatedLength, rawRows.data(),
                       static_cast<uLong>(rawRows.size())),
              Z_OK);
    deflated.resize(deflatedLength);

    std::vector<uint8_t> bytes = pngSignature();
    auto append = [&bytes](const std::vector<uint8_t>& chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    };
    append(pngChunk("IHDR", header));
    for (const auto& chunk : chunksBeforeData)
        append(chunk);
    append(pngChunk("IDAT", deflated));
    append(pngChunk("IEND", {}));
    return bytes;
}

size_t findPngChunk(const std::vector<uint8_t>& png, const char* type)
{
    // Chunks start right after the 8-byte signature, so 0 never names a chunk and can signal
    // absence.
    size_t offset = pngSignature().size();
    // Stops once fewer than 8 bytes (a length and a type) remain; a length running past the end
    // simply ends the walk.
    while (offset + 8 <= png.size()) {
        const uint32_t length = (uint32_t{png[offset]} << 24) | (uint32_t{png[offset + 1]} << 16) |
                                (uint32_t{png[offset + 2]} << 8) | png[offset + 3];
        if (std::memcmp(png.data() + offset + 4, type, 4) == 0)
            return offset;
        // Skips length, type, data and CRC: a 13-byte IHDR at 8 moves the offset to 33.
        offset += 12 + size_t{length};
    }
    return 0;
}

// ---- TIFF --------------------------------------------------------------

namespace {

// Sets the tags of the current directory. writeTiff calls it for every page because each page
// starts a fresh directory.
void configureTiffPage(TIFF* tiff, const TestPicture& page, const TiffFixtureOptions& options)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.rowsPerStrip);
    // An explicit orientationTag wins. Otherwise bottom-up rows are declared BOTLEFT and top-down
    // ones TOPLEFT.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION,
                 options.orientationTag != 0 ? options.orientationTag
                 : options.bottomUp         ? ORIENTATION_BOTLEFT
                                            : ORIENTATION_TOPLEFT);
    if (!options.iccProfile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(options.iccProfile.size()),
                     options.iccProfile.data());
    switch (options.kind) {
    case TiffKind::rgb:
    case TiffKind::rgba:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, options.kind == TiffKind::rgb ? 3 : 4);
        if (options.kind == TiffKind::rgba) {
            // One extra sample, the alpha, declared either unassociated or premultiplied.
            const uint16_t extra[] = {static_cast<uint16_t>(
                options.unassociatedAlpha ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA)};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        break;
    case TiffKind::gray:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        break;
    case TiffKind::palette:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        break;
    case TiffKind::bilevel:
        // Bilevel uses min-is-black, so a set bit is white.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        break;
    }
}

void setTiffColourMap(TIFF* tiff, const std::vector<uint8_t>& palette)
{
    // Holds 256 entries per channel, one for each 8-bit index; entries past the given palette stay
    // 0.
    std::vector<uint16_t> red(256), green(256), blue(256);
    for (size_t k = 0; k < 256 && 3 * k + 2 < palette.size(); ++k) {
        // Scales 8-bit levels to 16 bits by 257, so 255 becomes 65535.
        red[k] = static_cast<uint16_t>(palette[3 * k] * 257);
        green[k] = static_cast<uint16_t>(palette[3 * k + 1] * 257);
        blue[k] = static_cast<uint16_t>(palette[3 * k + 2] * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// One stored row of `page` in the layout configureTiffPage declared.
std::vector<uint8_t> tiffRow(const TestPicture& page, int y, TiffKind kind)
{
    // Other kinds store the row's samples as they are, width * channels bytes.
    if (kind != TiffKind::bilevel)
        return {page.row(y), page.row(y) + static_cast<size_t>(page.width) * page.channels};
    // Bilevel rows pack 8 pixels a byte from the high bit: x = 9 sets 0x40 in byte 1.
    std::vector<uint8_t> packed((page.width + 7) / 8, 0);
    for (int x = 0; x < page.width; ++x)
        if (page.pixel(x, y)[0] >= 128)
            packed[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return packed;
}

} // namespace

void writeTiff(const std::string& path, const std::vector<TestPicture>& pages,
               const TiffFixtureOptions& options)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // ASSERT returns from this function on failure, so nothing is written.
    ASSERT_NE(tiff, nullptr) << path;
    for (const TestPicture& page : pages) {
        configureTiffPage(tiff, page, options);
        if (options.kind == TiffKind::palette)
            setTiffColourMap(tiff, options.palette);
        for (int i = 0; i < page.height; ++i) {
            // Scanline i is the i-th stored row; bottom-up storage takes it from the picture's
            // bottom.
            const int y = options.bottomUp ? page.height - 1 - i : i;
            std::vector<uint8_t> row = tiffRow(page, y, options.kind);
            EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(i), 0), 1);
        }
        // Ends the page, so the next iteration's tags go to a new directory.
        EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
}

void setTiffTag(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value)
{
    ASSERT_GE(tiff.size(), 8u);
    ASSERT_EQ(tiff[0], 'I') << "little-endian TIFF expected";
    // The first directory's offset is the little-endian LONG at byte 4.
    const uint32_t directory = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (uint32_t{tiff[7]} << 24);
    ASSERT_LE(size_t{directory} + 2, tiff.size());
    const uint16_t entries = static_cast<uint16_t>(tiff[directory] | (tiff[directory + 1] << 8));
    for (uint16_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each after a 2-byte count: tag, type, count, then the value at +8.
        const size_t entry = directory + 2 + size_t{12} * i;
        ASSERT_LE(entry + 12, tiff.size());
        if ((tiff[entry] | (tiff[entry + 1] << 8)) != tag)
            continue;
        const uint16_t type = static_cast<uint16_t>(tiff[entry + 2] | (tiff[entry + 3] << 8));
        // A SHORT value fills the first 2 bytes of the value field; a LONG fills all 4.
        if (type == TIFF_SHORT)
            putLe16(tiff, entry + 8, static_cast<uint16_t>(value));
        else
            putLe32(tiff, entry + 8, value);
        return;
    }
    // Only reached when the first directory has no such tag.
    FAIL() << "no tag " << tag;
}

std::vector<uint8_t> makeLowDepthPcx(const TestPicture& indices, uint8_t bits, uint8_t planes,
                                 const std::vector<uint8_t>& colours)
{
    // Plane lines are rounded up to an even byte count: 5 pixels at 1 bit take 2 bytes, and 20
    // pixels at 2 bits take 6.
    const auto bytesPerLine = static_cast<uint16_t>((indices.width * bits + 15) / 16 * 2);
    std::vector<uint8_t> bytes = makePcxHeader({0, 0, static_cast<uint16_t>(indices.width - 1),
                                                static_cast<uint16_t>(indices.height - 1), bits,
                                                planes, bytesPerLine});
    // The header's palette area at offset 16 holds up to 48 bytes of triples.
    std::copy(colours.begin(), colours.end(), bytes.begin() + 16);
    for (int y = 0; y < indices.height; ++y) {
        std::vector<uint8_t> line(size_t{planes} * bytesPerLine, 0);
        for (int x = 0; x < indices.width; ++x)
            for (int plane = 0; plane < planes; ++plane) {
                // Plane p takes the bits from p * bits upward of the index: index 6 with 1-bit
                // planes gives 0, 1, 1.
                const unsigned value = (indices.pixel(x, y)[0] >> (plane * bits)) & ((1u << bits) - 1);
                // Pixels fill bytes from the high bits: at 2 bits, x = 1 lands in byte 0 shifted
                // by 4.
                line[plane * bytesPerLine + x * bits / 8] |=
                    static_cast<uint8_t>(value << (8 - bits - x * bits % 8));
            }
        const std::vector<uint8_t> coded = encodePcxLine(line);
        bytes.insert(bytes.end(), coded.begin(), coded.end());
    }
    return bytes;
}

std::vector<uint8_t> withPngChunk(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk,
                               const char* before)
{
    // Inserting at the found chunk's length field places the new chunk whole before it.
    const size_t at = findPngChunk(png, before);
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return png;
}

void writeRawTiff(const std::string& path, const RawTiff& raw)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        ADD_FAILURE() << "libtiff could not start " << path;
        return;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, raw.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, raw.height);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, raw.photometric);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, raw.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, raw.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, raw.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, raw.planar);
    // The file is always LZW-compressed; the given rows are uncompressed.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // All rows have equal length, so the buffer divided by the height is one row.
    const size_t rowBytes = raw.rows.size() / raw.height;
    if (raw.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        // Bytes in one 16-pixel tile row.
        const size_t tileRowBytes = 16 * raw.samples * raw.bits / 8;
        for (uint32_t y = 0; y < raw.height; y += 16)
            for (uint32_t x = 0; x < raw.width; x += 16) {
                // Parts of a tile past the right or bottom edge keep their zero padding.
                std::vector<uint8_t> tile(tileRowBytes * 16, 0);
                for (uint32_t r = 0; r < 16 && y + r < raw.height; ++r) {
                    // E.g. width 20 and 8-bit gray give rowBytes 20; the tile at x = 16 starts at
                    // byte 16 and copies min(16, 4) = 4 bytes a row.
                    const size_t start = x * raw.samples * raw.bits / 8;
                    const size_t length = std::min(tileRowBytes, rowBytes - start);
                    std::copy_n(raw.rows.begin() + static_cast<std::ptrdiff_t>((y + r) * rowBytes + start),
                                length, tile.begin() + static_cast<std::ptrdiff_t>(r * tileRowBytes));
                }
                TIFFWriteTile(tiff, tile.data(), x, y, 0, 0);
            }
    } else {
        // Strips hold two rows each, and scanlines are written in row order.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        for (uint32_t y = 0; y < raw.height; ++y)
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(raw.rows.data() + y * rowBytes), y, 0);
    }
    TIFFClose(tiff);
}

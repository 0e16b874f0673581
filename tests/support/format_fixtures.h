// Writers for test pictures in every format the engine reads besides JPEG.
// PNG and TIFF go through libpng and libtiff, so the readers are checked
// against the reference libraries; BMP, PCX and Photo CD are laid out byte by
// byte. Each writer returns the file's bytes (or writes the file, for TIFF),
// so that the same writers can seed the fuzzers.
#pragma once

#include "image_fixtures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

void putLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void putLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

// A copy of `bytes` with `change` (a callable taking the vector) applied:
// tables of damaged files are built from one good file.
template <typename Change>
std::vector<uint8_t> patchedCopy(std::vector<uint8_t> bytes, Change change)
{
    change(bytes);
    return bytes;
}

// ---- BMP ---------------------------------------------------------------

struct BmpFixtureOptions {
    bool topDown = false;     // info header with a negative height
    bool coreHeader = false;  // 12-byte OS/2 header: 16-bit width and height, colour triples
    bool signatureBa = false; // "BA" instead of "BM"
    uint16_t bitCount = 24;
    // Written as given: 1 and 2 run-length code the rows (8 and 4 bits),
    // 3 and 6 write three or four masks.
    uint32_t compression = 0;
    // Of an info header: 40, 52, 56, 108 (V4) or 124 (V5). From 52 on the
    // masks are inside the header (the alpha mask from 56), else after it.
    uint32_t headerSize = 40;
    // Red, green, blue and alpha masks, each at most 8 bits wide; the depth's
    // plain layout (5-5-5, or 8-8-8 and no alpha) when left empty.
    std::vector<uint32_t> masks{};
    // The colour table of depths 1 to 8, red, green, blue triples; its count
    // field says 0 (a full table) when it is full.
    std::vector<uint8_t> colours{};
};
// Offsets of fields that tests patch.
inline constexpr size_t kBmpPixelOffsetField = 10;
inline constexpr size_t kBmpHeaderBlock = 14;
// `picture` holds colour table indices (1 channel) for depths 1 to 8, red,
// green, blue (3 channels) or red, green, blue, alpha (4, for masks with
// alpha) otherwise. Each channel of a masked pixel keeps the top bits of its
// sample. Run-length rows use every escape a writer would: runs, literal
// runs, deltas over stretches of index 0, early ends of line and of bitmap.
std::vector<uint8_t> makeBmp(const TestPicture& picture, const BmpFixtureOptions& options = {});

// ---- PCX ---------------------------------------------------------------

struct PcxHeaderFields {
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint8_t bitsPerPixel = 8; // per plane
    uint8_t planes = 1;
    uint16_t bytesPerLine = 0; // of one plane
};
inline constexpr size_t kPcxHeaderLength = 128;
std::vector<uint8_t> makePcxHeader(const PcxHeaderFields& fields);
// Run-length codes one scan line; runs never cross its end, and literal
// bytes of 0xC0 and above are written as runs of one.
std::vector<uint8_t> encodePcxLine(const std::vector<uint8_t>& line);
// A palette of 256 red, green, blue triples for 256-colour files.
std::vector<uint8_t> makePcxPalette();
// A 1-channel picture becomes a 256-colour file (its samples are indices
// into `palette`, 768 bytes, preceded by the 0x0C marker); a 3-channel
// picture a file of three 8-bit planes. Lines are padded to an even length.
std::vector<uint8_t> makePcx(const TestPicture& picture,
                             const std::vector<uint8_t>& palette = makePcxPalette());

// Planes of `bits` bits a pixel (1, 2 or 4) holding `indices`, the first
// plane the lowest bits, with `colours` (up to 16 triples) in the header.
std::vector<uint8_t> makeLowDepthPcx(const TestPicture& indices, uint8_t bits, uint8_t planes,
                                     const std::vector<uint8_t>& colours);

// ---- Photo CD ----------------------------------------------------------

// Samples of one uncompressed resolution (0 Base/16, 1 Base/4, 2 Base):
// luma for every pixel, and both chroma planes for every 2 x 2 block.
struct PhotoCdSamples {
    int resolution = 2;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;    // width * height
    std::vector<uint8_t> chroma1; // width / 2 * height / 2
    std::vector<uint8_t> chroma2;
};
PhotoCdSamples uniformPhotoCdSamples(int resolution, uint8_t luma, uint8_t chroma1,
                                     uint8_t chroma2);
// A 1 MiB image pack holding `samples` at its resolution's place, with the
// "PCD_IPI" signature at byte 2048 unless told otherwise.
std::vector<uint8_t> makePhotoCd(const PhotoCdSamples& samples, bool signature = true);
inline constexpr size_t kPhotoCdSignatureOffset = 2048;
inline constexpr size_t kPhotoCdMinimumLength = 1048576;

// ---- PNG ---------------------------------------------------------------

struct PngFixtureOptions {
    int colourType = 2; // PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
    int bitDepth = 8;   // samples wider than the depth are cut to its low bits; 16 scales by 257
    bool interlaced = false;
    std::optional<double> gamma{}; // a gAMA chunk with this file gamma
    bool srgb = false;           // an sRGB chunk
    std::vector<uint8_t> palette{}; // red, green, blue triples for colour type 3
    std::vector<uint8_t> transparency{}; // tRNS: alphas of palette entries, or one gray/RGB sample
    std::vector<uint8_t> exif{};         // an eXIf chunk
    std::vector<uint8_t> iccProfile{};   // an iCCP chunk
};
// `picture` has the channels the colour type needs (gray, gray+alpha, RGB,
// RGBA in that order; palette indices as 1 channel).
std::vector<uint8_t> makePng(const TestPicture& picture, const PngFixtureOptions& options = {});
// One chunk: length, type, data and CRC, for hand-made files.
std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> pngSignature();
// A file assembled without libpng's checks: IHDR with these fields, the
// given chunks, one IDAT holding `rawRows` (filter bytes included)
// deflated, and IEND. For headers libpng would refuse to write.
std::vector<uint8_t> makeRawPng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                                const std::vector<uint8_t>& rawRows,
                                const std::vector<std::vector<uint8_t>>& chunksBeforeData = {});
// Offset of the first chunk of `type` (its length field), or 0 when none.
size_t findPngChunk(const std::vector<uint8_t>& png, const char* type);
// `png` with `chunk` inserted before the first chunk of type `before`.
std::vector<uint8_t> withPngChunk(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk,
                                  const char* before);

// ---- TIFF --------------------------------------------------------------

enum class TiffKind { rgb, rgba, gray, palette, bilevel };
struct TiffFixtureOptions {
    TiffKind kind = TiffKind::rgb;
    uint16_t compression = 1; // libtiff's COMPRESSION_* value
    bool bottomUp = false;     // rows stored from the bottom (ORIENTATION_BOTLEFT)
    uint32_t rowsPerStrip = 8;
    std::vector<uint8_t> palette{}; // 256 red, green, blue triples for TiffKind::palette
    uint16_t orientationTag = 0;    // written as it is, rows as given, when not 0
    bool unassociatedAlpha = false; // TiffKind::rgba's alpha is not premultiplied
    std::vector<uint8_t> iccProfile{};
};
// Writes one page per picture (the first is the one readers see). Pictures
// have 3 channels for rgb, 4 for rgba, 1 otherwise (gray levels, palette
// indices, or bilevel where 128 and above is white).
void writeTiff(const std::string& path, const std::vector<TestPicture>& pages,
               const TiffFixtureOptions& options = {});
// A one-page TIFF written with libtiff from packed rows: `samples` samples
// of `bits` bits a pixel; tiles of 16 x 16 when `tiled`.
struct RawTiff {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 1; // libtiff's PHOTOMETRIC_*: min-is-black
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t sampleFormat = 1; // SAMPLEFORMAT_*: unsigned
    uint16_t planar = 1;       // PLANARCONFIG_*: contiguous
    bool tiled = false;
    std::vector<uint8_t> rows{}; // whole rows, each padded to a byte
};
void writeRawTiff(const std::string& path, const RawTiff& raw);

// Rewrites a SHORT or LONG tag of the first page of a little-endian TIFF,
// for values libtiff would not write (unknown schemes, sizes that do not
// match the data).
void setTiffTag(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value);

// Writers for test pictures in the formats the engine reads through codec
// libraries, each written by that format's own library: HEIC (x265) and
// AVIF (aom) through libheif, WebP through libwebp and its mux library, GIF
// through giflib. Each returns the file's bytes, so that the same writers
// can seed the fuzzers.
#pragma once

#include "image_fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- HEIF --------------------------------------------------------------

enum class HeifCodec { hevc, av1 };
struct HeifFixtureOptions {
    HeifCodec codec = HeifCodec::hevc;
    int bitDepth = 8;     // 8, 10 or 12: the picture's samples are scaled up
    int quality = 90;     // the encoder's lossy quality
    int orientation = 1;  // written as irot/imir, numbered as in Exif
    std::vector<uint8_t> iccProfile{}; // a "prof" colour profile
    bool premultipliedAlpha = false;   // the colour samples are given premultiplied
    std::vector<uint8_t> exif{};       // an Exif item: a TIFF structure
    std::string xmp{};                 // an XMP item
};
// `picture` has 1 channel (a monochrome file), 3 (RGB) or 4 (RGBA).
std::vector<uint8_t> makeHeif(const TestPicture& picture, const HeifFixtureOptions& options = {});

// A HEIF file laid out byte by byte, for layouts libheif 1.15 will not
// write: its meta box (item types, sizes, references and locations) with
// no coded data behind the items.
struct RawHeifOptions {
    const char* primaryType = "hvc1"; // the primary item's type
    uint32_t width = 64;              // the primary item's declared size (ispe)
    uint32_t height = 64;
    // A grid primary item: rows x columns of square hvc1 tiles, and the
    // canvas its header asks for.
    int gridRows = 0;
    int gridColumns = 0;
    uint32_t tileSide = 0;
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    bool compactForm = false; // a 'mini' box instead of the meta box
    bool metaSizeZero = false;
};
std::vector<uint8_t> makeRawHeif(const RawHeifOptions& options);
// A grid of HEVC tiles as phones write them, laid out by hand (libheif
// 1.15 writes no grids): `picture` cut into tiles of `tileSide` pixels,
// each encoded by libheif on its own (`tileFiles` receives those files, in
// the grid's order, left to right and top to bottom), the grid cropping
// the tiles' canvas to the picture's size and turned by an irot property
// (orientation 1, 3, 6 or 8, numbered as in Exif). Up to 124 tiles.
std::vector<uint8_t> makeGridHeif(const TestPicture& picture, int tileSide, int orientation = 1,
                                  std::vector<std::vector<uint8_t>>* tileFiles = nullptr);
// `heif` with a movie box at its end, whose track has `frames`
// samples: an image sequence with `heif`'s items as its still image.
std::vector<uint8_t> withSequenceTrack(const std::vector<uint8_t>& heif, uint32_t frames);

// ---- WebP --------------------------------------------------------------

struct WebpFixtureOptions {
    bool lossless = false;
    int quality = 90;
    std::vector<uint8_t> iccProfile{}; // an ICCP chunk
    std::vector<uint8_t> exif{};       // an EXIF chunk, written as given
};
// `picture` has 3 channels (RGB) or 4 (RGBA).
std::vector<uint8_t> makeWebp(const TestPicture& picture, const WebpFixtureOptions& options = {});
// An animation of these frames (all the same size, 3 or 4 channels).
std::vector<uint8_t> makeAnimatedWebp(const std::vector<TestPicture>& frames,
                                      const WebpFixtureOptions& options = {});

// ---- GIF ---------------------------------------------------------------

struct GifFrame {
    TestPicture indices; // 1 channel: indices into the colour table
    int left = 0;
    int top = 0;
    int transparentIndex = -1; // a graphic control extension when 0 or more
    bool interlaced = false;
};
struct GifFixtureOptions {
    // The logical screen; 0 takes the first frame's width or height.
    int screenWidth = 0;
    int screenHeight = 0;
    // The global colour table: red, green, blue triples, a power of two of
    // them (2 to 256).
    std::vector<uint8_t> palette{};
};
std::vector<uint8_t> makeGif(const std::vector<GifFrame>& frames, const GifFixtureOptions& options);
// One frame laid out byte by byte, for what giflib will not write: an LZW
// minimum code size above 8 (up to 12), or no colour table at all (an empty
// `palette`). Every index is a code of its own.
std::vector<uint8_t> makeRawGif(const TestPicture& indices, const std::vector<uint8_t>& palette,
                                int minimumCodeSize);
// 256 distinct colours in a smooth ramp, as red, green, blue triples.
std::vector<uint8_t> makeGifPalette();

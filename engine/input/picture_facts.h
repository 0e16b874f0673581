// What a reader learns about a picture besides its pixels, for the stages
// that shape the output: how to turn it, which profile to keep, whether its
// alpha counts, and what to tell the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureFacts {
    std::string format;  // "PNG"
    std::string variant; // "16-bit RGBA, interlaced"
    // How the stored picture must be turned to stand upright, as in Exif:
    // 1 as stored, 2 mirrored, 3 turned half round, 4 flipped, 5 to 8 turned
    // a quarter (with or without a mirror).
    int orientation = 1;
    std::vector<uint8_t> iccProfile;
    // Metadata that only the reader can reach (that of a HEIF or AVIF
    // container): Exif as a TIFF structure, XMP as its packet.
    std::vector<uint8_t> exif;
    std::string xmp;
    // A 32-bit target whose alpha byte (the first of each pixel) is meant to
    // be seen; premultiplied when the colours are already scaled by it.
    bool alpha = false;
    bool alphaPremultiplied = false;
    // Every pixel is gray, whatever depth the target has.
    bool gray = false;
    // The source stores one bit a pixel: a black-and-white scan or drawing,
    // which JPEG can make many times larger.
    bool bilevel = false;
    // The source keeps its chroma at half size across and down (a 4:2:0
    // JPEG): there is no finer colour detail to keep.
    bool chromaHalved = false;
    int32_t pages = 1;
    std::vector<std::string> warnings;
    // Some of the data was missing or corrupt; the warnings say what.
    bool damaged = false;
};

// The least work that reading a picture can take: each format decoded by its
// reference library straight into one heap raster, in whatever pixel layout
// the library hands out, with no conversion pass of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE first

struct Raster {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE layout = JCS_RGB; // as libjpeg-turbo names it: RGB, BGR, RGBA, gray
    bool bottomUp = false;          // row 0 of `pixels` is the bottom of the picture
    size_t rowBytes = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* topRow(int y) const
    {
        const int stored = bottomUp ? height - 1 - y : y;
        return pixels.data() + static_cast<size_t>(stored) * rowBytes;
    }
};

// Decodes a JPEG, PNG, TIFF or 24-bit uncompressed BMP file, chosen by its
// first bytes. False with `error` set when the file is none of these or is
// damaged.
bool decodeFloor(const std::string& path, Raster& raster, std::string& error);

// The least work that reading a picture can take: each format decoded by its
// reference library straight into one heap raster, in whatever pixel layout
// the library hands out, with no conversion pass of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <jpeglib.h> // needs size_t and FILE first

struct Raster {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE layout = JCS_RGB; // as libjpeg-turbo names it: RGB, BGR, RGBA, gray
    bool bottomUp = false;          // row 0 of `pixels` is the bottom of the picture
    size_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> pixels; // left uninitialised: the decoder writes every byte

    uint8_t* row(int stored) const { return pixels.get() + static_cast<size_t>(stored) * rowBytes; }
    const uint8_t* topRow(int y) const { return row(bottomUp ? height - 1 - y : y); }
};

// Decodes a JPEG, PNG, TIFF or 24-bit uncompressed BMP file, chosen by its
// first bytes. False with `error` set when the file is none of these or is
// damaged.
bool decodeFloor(const std::string& path, Raster& raster, std::string& error);

// Packing rules of the 16-bit pixel format (5 bits a channel, bit 0 clear)
// and the gray rule shared by every conversion.
#pragma once

#include <cstdint>

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline uint16_t packRgb16(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint16_t>((red >> 3) * 2048 + (green >> 3) * 64 + (blue >> 3) * 2);
}

// The three low bits of each channel come back as 0: white unpacks to 248s.
inline Rgb unpackRgb16(uint16_t value)
{
    return Rgb{static_cast<uint8_t>((value >> 8) & 0xF8), static_cast<uint8_t>((value >> 3) & 0xF8),
               static_cast<uint8_t>((value << 2) & 0xF8)};
}

// Luma in 1/1024 units; the weights add up to 1024 so white stays 255.
inline uint8_t grayOf(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint8_t>((306u * red + 601u * green + 117u * blue) >> 10);
}

// One row of RGBA pixels, as libraries hand them out, in the engine's
// alpha-first order.
inline void rgbaToArgb(const uint8_t* rgba, uint8_t* argb, int32_t pixels)
{
    for (int32_t x = 0; x < pixels; ++x, rgba += 4, argb += 4) {
        argb[0] = rgba[3];
        argb[1] = rgba[0];
        argb[2] = rgba[1];
        argb[3] = rgba[2];
    }
}

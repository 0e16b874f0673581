// The bytes of a JPEG marker segment's start, for the code that writes
// markers itself rather than through libjpeg.
#pragma once

#include <cstdint>
#include <vector>

// A 16-bit field, most significant byte first.
inline void putWord(std::vector<uint8_t>& out, uint32_t word)
{
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
}

// 0xFF, the marker and the segment's length field, which counts itself.
inline void putMarker(std::vector<uint8_t>& out, uint8_t marker, uint32_t length)
{
    out.push_back(0xFF);
    out.push_back(marker);
    putWord(out, length);
}

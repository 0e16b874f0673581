// Small helpers shared by the readers that parse their headers themselves:
// little-endian fields out of a byte block, and a stdio stream that closes
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

inline uint16_t readLe16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t readLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

struct StdioCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<FILE, StdioCloser>;

inline StdioFile openForReading(const char* path)
{
    return StdioFile(path != nullptr ? std::fopen(path, "rb") : nullptr);
}

// Reads exactly `count` bytes at `offset`; false on a failed seek or a short read.
inline bool readAt(FILE* file, long offset, void* buffer, size_t count)
{
    return std::fseek(file, offset, SEEK_SET) == 0 &&
           (count == 0 || std::fread(buffer, count, 1, file) == 1);
}

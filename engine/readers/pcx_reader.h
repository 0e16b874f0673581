// Run-length encoded PCX files of depth 8 (one 8-bit plane, or eight 1-bit
// planes taken as palette indices) with the 256-colour palette in the last
// 768 bytes, and of depth 24 (three 8-bit planes: red, green, blue). Open
// refuses other depths and images one pixel wide or high; decode fails when
// the compressed data ends before the last scan line is complete.
#pragma once

#include "pixel_image.h"
#include "progress.h"
#include "reader_io.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class PcxReader {
public:
    PcxReader() = default;
    ~PcxReader() { close(); }
    PcxReader(const PcxReader&) = delete;
    PcxReader& operator=(const PcxReader&) = delete;

    // 1 when the header is acceptable; 0 leaves the reader closed.
    int open(const char* path, PixelImage& target, ProgressCallback progress);
    // Fills the target (8 bits with a 256-entry palette, or 24 bits). Always
    // ends closed.
    int decode();
    // Always 1; repeatable.
    int close();

    // Decodes one scan line of `lineLength` bytes from data[position...]
    // (data holds `dataLength` bytes) and answers the position after the
    // bytes consumed. A run never continues into the next line. When the data
    // ends before the line is full, the rest of the line is zeroed and the
    // answer is empty; nothing past data + dataLength is read.
    static std::optional<size_t> unpackLine(uint8_t* line, size_t position, size_t lineLength,
                                            const uint8_t* data, size_t dataLength);

private:
    bool decodeRows();
    bool readPalette(int32_t fileLength);

    ProgressCallback progress_ = nullptr;
    StdioFile file_;
    PixelImage* target_ = nullptr;
    uint32_t depth_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t planes_ = 0;
    uint32_t bytesPerLine_ = 0;
};

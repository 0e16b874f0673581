// Run-length encoded PCX files whose planes of 1, 2, 4 or 8 bits index a
// palette: depths 1 to 4 (1-bit black and white; 2 and 4 bits in one plane,
// or EGA's 16 colours as four planes of one bit) with the 16-colour palette
// of the header (the EGA colours when it has none), and depth 8 (one 8-bit
// plane, or eight 1-bit planes) with the 256-colour palette in the last 768
// bytes; and depth 24 (three 8-bit planes: red, green, blue). Open refuses
// other layouts by name; decode fails when the compressed data ends before
// the last scan line is complete.
#pragma once

#include "input/image_reader.h"

#include <cstddef>
#include <cstdint>
#include <array>
#include <optional>

// Fills the target with 8 bits and a palette (2 to 256 entries), or 24 bits.
class PcxReader final : public ImageReader {
public:
    PcxReader() { reportsLastRowOnFailure_ = false; }
    ~PcxReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {{"PCX", "pcx", "image/vnd.zbrush.pcx image/x-pcx"}};

    // The manufacturer byte 10 with a known version and run-length encoding.
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;

    // Decodes one scan line of `lineLength` bytes from data[position...]
    // (data holds `dataLength` bytes) and answers the position after the
    // bytes consumed. A run never continues into the next line. When the data
    // ends before the line is full, the rest of the line is zeroed and the
    // answer is empty; nothing past data + dataLength is read.
    static std::optional<size_t> unpackLine(uint8_t* line, size_t position, size_t lineLength,
                                            const uint8_t* data, size_t dataLength);

private:
    bool readHeader() override;
    bool readPixels() override;
    bool readPalette();
    void readHeaderPalette(const uint8_t* header);

    uint32_t bits_ = 0;
    uint32_t depth_ = 0;
    uint32_t planes_ = 0;
    uint32_t bytesPerLine_ = 0;
    std::array<std::array<uint8_t, 3>, 16> headerColours_{};
};

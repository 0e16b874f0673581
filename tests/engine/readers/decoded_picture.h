// What the reader tests compare: the picture a PixelImage holds, and the
// progress reports a reader made.
#pragma once

#include "image_fixtures.h"
#include "pixel_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

// 8-bit gray gives 1 channel, 24 bits 3, 32 bits 4 (alpha first, as stored);
// an 8-bit paletted image gives 3 channels with every index replaced by its
// palette colour (an index outside the palette fails the test).
TestPicture pictureOf(const PixelImage& image);

// Same shape and every sample equal; names the first difference otherwise.
::testing::AssertionResult samePicture(const TestPicture& actual, const TestPicture& expected);

// The palette entries' colours as red, green, blue triples.
std::vector<uint8_t> paletteOf(const PixelImage& image);

struct ProgressReport {
    int32_t phase;
    int32_t percent;
    int32_t row;
    int32_t reserved;
    bool operator==(const ProgressReport&) const = default;
};
void PrintTo(const ProgressReport& report, std::ostream* out);

// A ProgressCallback that appends to progressReports().
void recordProgress(int32_t phase, int32_t percent, int32_t row, int32_t reserved);
std::vector<ProgressReport>& progressReports();

// Whether `reports` are those a reader makes for `rows` (in the order
// given), each with the share of the picture's rows up to it in percent
// (within one, whatever the rounding), followed by the final row at 100.
::testing::AssertionResult reportsRows(const std::vector<ProgressReport>& reports,
                                       const std::vector<int32_t>& rows, int32_t height);

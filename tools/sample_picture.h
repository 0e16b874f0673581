// A made-up photograph: a landscape of smooth gradients, soft shapes, textured
// ground and film grain, so that it compresses the way a photo does rather
// than the way flat artwork does. The same size always gives the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SamplePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel, no padding

    const uint8_t* row(int y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
};

SamplePicture makeSamplePicture(int width, int height);

// The highest JPEG quality whose output fits in a number of bytes.
#pragma once

#include "jpeg_codec.h"
#include "output/row_source.h"

#include <cstdint>
#include <vector>

struct QualityChoice {
    enum class Outcome {
        chosen,      // quality and jpeg are set
        unreachable, // even quality 1 is larger: smallestBytes is its size
        unreadable,  // the rows could not be read
        unencodable, // libjpeg failed (out of memory)
    };
    Outcome outcome = Outcome::unencodable;
    int quality = 0;
    std::vector<uint8_t> jpeg;
    uint64_t smallestBytes = 0;
};

// Reads `rows` once and keeps them, then encodes them in memory at as few
// qualities as it can to find the highest of 1 to 100 whose output, with
// the rest of `settings`, is at most `targetBytes`. The output at a quality
// is byte for byte what one encode at that quality gives.
QualityChoice highestQualityWithin(RowSource& rows, const JpegSettings& settings,
                                   uint64_t targetBytes);

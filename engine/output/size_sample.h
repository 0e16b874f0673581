// The sample on which the target-size search measures a large picture's
// size curve: an eighth of its width from every band (16 rows), each band at
// another eighth, in a stride that visits all eight in every eight bands, so
// that what the picture holds from top to bottom and from side to side is
// in it. Whole bands one in eight, taken before, missed what lay between
// them and came out one quality step off for most pictures.
#pragma once

#include <cstdint>

// Narrower pictures are searched on themselves.
constexpr int32_t kSampledFromColumns = 1024;
constexpr int32_t kSampleBandRows = 16;

// The sample's width: an eighth of the picture's, in whole 16-pixel blocks.
constexpr int32_t sampleWidthOf(int32_t width)
{
    return width / 8 / 16 * 16;
}

// Which eighth of the width band `band` gives the sample: a stride prime
// to 8.
constexpr int32_t sampleEighthOf(int32_t band)
{
    return band * 3 % 8;
}

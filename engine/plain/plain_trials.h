// The target-size search with libjpeg's plain encoder: the picture is held
// once as its DCT takes it and encoded from there at each quality tried.
#pragma once

#include "jpeg_codec.h"
#include "output/quality_search.h"
#include "rows/row_source.h"

#include <cstdint>

// Reads `rows` once and keeps them, then encodes them with the rest of
// `settings` at as few qualities as it can to find the highest whose output
// is at most `targetBytes`.
QualityChoice highestQualityWithin(RowSource& rows, const JpegSettings& settings,
                                   uint64_t targetBytes);

// How many chroma samples a JPEG keeps, and the choice of it for a picture.
#pragma once

#include "output/ycc_planes.h"
#include "velmora/convert.h"

#include <string>

using Subsampling = ChromaSubsampling;

// "4:4:4", "4:2:2", "4:2:0"; "auto" for automatic.
std::string subsamplingName(Subsampling subsampling);

// The luma sampling factors that give `subsampling` (chroma is 1 x 1).
struct SamplingFactors {
    int across;
    int down;
};
SamplingFactors lumaFactors(Subsampling subsampling);

// `requested` unless it is automatic or the planes cannot give it (chroma
// already at half size cannot be coded whole). Automatic keeps every
// chroma sample where halving them would be seen: at near-lossless
// qualities, and in pictures with sharp colour edges (palette pictures,
// screenshots, graphics), which photographs do not have. Otherwise 4:2:0.
Subsampling resolveSubsampling(const YccPlanes& planes, int quality, Subsampling requested);

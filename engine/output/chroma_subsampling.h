// How many chroma samples a JPEG keeps, and the choice of it for a picture.
#pragma once

#include "output/ycc_planes.h"
#include "velmora/vocabulary.h"

#include <optional>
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

// What decided the subsampling of a picture, for the report.
enum class SubsamplingReason {
    requested,
    gray,             // one component: nothing to subsample
    nearLossless,     // automatic keeps every sample from quality 98
    sourceHalved,     // the source JPEG had already halved its chroma
    sharpColourEdges, // all over the picture, as in a palette picture
    colouredDetail,   // in one small region: coloured text, a logo, a chart
    softColour,       // none of these: a photograph's colour, halved
};
struct SubsamplingChoice {
    Subsampling subsampling = Subsampling::none;
    SubsamplingReason reason = SubsamplingReason::requested;
};

// "requested", "sharp colour edges", ...
std::string subsamplingReasonWords(SubsamplingReason reason);

// The subsampling of a picture when it is known before its chroma is seen:
// gray has none; a requested one is used; automatic keeps every chroma
// sample at near-lossless qualities and halves chroma that the source had
// already halved. Otherwise none: automatic looks at the chroma.
std::optional<SubsamplingChoice> subsamplingKnownAhead(bool colour, int quality, Subsampling requested,
                                                       bool sourceChromaHalved);
// Automatic's choice once the chroma is seen: every sample kept in pictures
// with sharp colour edges (palette pictures, screenshots, graphics) all over
// or in one small region (coloured text, a logo, a chart's lines), which
// photographs do not have, where halving them would smear a colour into its
// neighbour; otherwise 4:2:0. `blue` and `red` are at the picture's size.
SubsamplingChoice subsamplingOfChroma(const ComponentPlane& blue, const ComponentPlane& red);

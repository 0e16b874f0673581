#include "output/chroma_subsampling.h"

#include <algorithm>
#include <cstdlib>

namespace {

// From this quality on every colour sample is kept: near-lossless output
// is asked for its detail. Below it, on the rate-distortion bench's
// photographs, 4:2:0 needed fewer bytes for the same butteraugli distance
// and SSIM all the way up to quality 95 (4:4:4, even with chroma steps two
// or three times luma's, needed 12 to 20 % more).
constexpr int kWholeChromaFromQuality = 98;

// A 2 x 2 cell whose chroma spans this much (of 255) in Cb or Cr is a sharp
// colour edge: halving it would smear a colour into its neighbour.
constexpr int kSharpColourSpan = 40;
// Share of cells with such an edge above which a picture is a graphic.
// Photographs stay far below: their colour edges follow light, and light
// is soft, while a dithered palette picture has them in a tenth of its
// cells or more.
constexpr double kGraphicShare = 0.02;
// Cells looked at: every cell of a row of cells in this many.
constexpr int32_t kCellRowStep = 3;

int cellSpan(const ComponentPlane& plane, int32_t x, int32_t y)
{
    const uint8_t* top = plane.rows[static_cast<size_t>(y)];
    const uint8_t* bottom = plane.rows[static_cast<size_t>(y + 1)];
    const int a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
    return std::max({a, b, c, d}) - std::min({a, b, c, d});
}

bool hasSharpColourEdges(const ComponentPlane& blue, const ComponentPlane& red)
{
    uint64_t cells = 0;
    uint64_t sharp = 0;
    for (int32_t y = 0; y + 1 < blue.height; y += 2 * kCellRowStep)
        for (int32_t x = 0; x + 1 < blue.width; x += 2) {
            ++cells;
            if (cellSpan(blue, x, y) >= kSharpColourSpan || cellSpan(red, x, y) >= kSharpColourSpan)
                ++sharp;
        }
    return cells > 0 && static_cast<double>(sharp) > kGraphicShare * static_cast<double>(cells);
}

} // namespace

std::string subsamplingName(Subsampling subsampling)
{
    switch (subsampling) {
    case Subsampling::automatic: return "auto";
    case Subsampling::none: return "4:4:4";
    case Subsampling::across: return "4:2:2";
    case Subsampling::both: return "4:2:0";
    }
    return "";
}

SamplingFactors lumaFactors(Subsampling subsampling)
{
    switch (subsampling) {
    case Subsampling::across: return {2, 1};
    case Subsampling::both: return {2, 2};
    default: return {1, 1};
    }
}

std::optional<Subsampling> subsamplingKnownAhead(bool colour, int quality, Subsampling requested,
                                                 bool sourceChromaHalved)
{
    if (!colour)
        return Subsampling::none;
    if (requested != Subsampling::automatic)
        return requested;
    if (quality >= kWholeChromaFromQuality)
        return Subsampling::none;
    if (sourceChromaHalved)
        return Subsampling::both;
    return std::nullopt;
}

Subsampling subsamplingOfChroma(const ComponentPlane& blue, const ComponentPlane& red)
{
    return hasSharpColourEdges(blue, red) ? Subsampling::none : Subsampling::both;
}

#include "output/chroma_subsampling.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// Coloured detail in a small region: text, interface elements, a logo, the
// lines of a chart. Their sharp colour edges lie between flat colours
// (a cell of this span or less), where a photograph's lie in texture: a
// cell spanning kDetailSpan with a flat cell on one side across or down and
// on the other side too. A region of kRegionCells x kRegionCells cells
// (64 pixels a side) with kRegionEdges of them keeps every colour sample:
// a line of coloured terminal text has 15, a red heading or logo 27 to 89,
// while none of the twelve nature photographs of Debian's mate-backgrounds,
// at their size or shrunk to 1024 pixels, has more than 7.
constexpr int kFlatSpan = 6;
constexpr int kDetailSpan = 32;
constexpr int32_t kRegionCells = 32;
constexpr int kRegionEdges = 12;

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

// The larger span of Cb and Cr in each cell of cell row `cy`.
void cellRowSpans(const ComponentPlane& blue, const ComponentPlane& red, int32_t cy, std::vector<uint8_t>& spans)
{
    for (size_t cx = 0; cx < spans.size(); ++cx) {
        const int32_t x = static_cast<int32_t>(2 * cx);
        spans[cx] = static_cast<uint8_t>(std::max(cellSpan(blue, x, 2 * cy), cellSpan(red, x, 2 * cy)));
    }
}

bool hasColouredDetail(const ComponentPlane& blue, const ComponentPlane& red)
{
    const int32_t across = blue.width / 2;
    const int32_t down = blue.height / 2;
    if (across < 1 || down < 1)
        return false;
    std::vector<uint8_t> above(static_cast<size_t>(across)), here(above.size()), below(above.size());
    std::vector<int> edges(static_cast<size_t>((across + kRegionCells - 1) / kRegionCells));
    cellRowSpans(blue, red, 0, here);
    for (int32_t cy = 0; cy < down; ++cy) {
        if (cy + 1 < down)
            cellRowSpans(blue, red, cy + 1, below);
        for (int32_t cx = 0; cx < across; ++cx) {
            const size_t at = static_cast<size_t>(cx);
            if (here[at] < kDetailSpan)
                continue;
            const bool flatLeft = cx > 0 && here[at - 1] <= kFlatSpan;
            const bool flatRight = cx + 1 < across && here[at + 1] <= kFlatSpan;
            const bool flatAbove = cy > 0 && above[at] <= kFlatSpan;
            const bool flatBelow = cy + 1 < down && below[at] <= kFlatSpan;
            if ((flatLeft || flatAbove) && (flatRight || flatBelow) &&
                ++edges[static_cast<size_t>(cx / kRegionCells)] >= kRegionEdges)
                return true;
        }
        if ((cy + 1) % kRegionCells == 0)
            std::fill(edges.begin(), edges.end(), 0);
        std::swap(above, here);
        std::swap(here, below);
    }
    return false;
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

std::string subsamplingReasonWords(SubsamplingReason reason)
{
    switch (reason) {
    case SubsamplingReason::requested: return "requested";
    case SubsamplingReason::gray: return "gray";
    case SubsamplingReason::nearLossless: return "quality 98 and up";
    case SubsamplingReason::sourceHalved: return "source halved its colour";
    case SubsamplingReason::sharpColourEdges: return "sharp colour edges";
    case SubsamplingReason::colouredDetail: return "coloured detail";
    case SubsamplingReason::softColour: return "soft colour";
    }
    return "";
}

std::optional<SubsamplingChoice> subsamplingKnownAhead(bool colour, int quality, Subsampling requested,
                                                       bool sourceChromaHalved)
{
    if (!colour)
        return SubsamplingChoice{Subsampling::none, SubsamplingReason::gray};
    if (requested != Subsampling::automatic)
        return SubsamplingChoice{requested, SubsamplingReason::requested};
    if (quality >= kWholeChromaFromQuality)
        return SubsamplingChoice{Subsampling::none, SubsamplingReason::nearLossless};
    if (sourceChromaHalved)
        return SubsamplingChoice{Subsampling::both, SubsamplingReason::sourceHalved};
    return std::nullopt;
}

SubsamplingChoice subsamplingOfChroma(const ComponentPlane& blue, const ComponentPlane& red)
{
    if (hasSharpColourEdges(blue, red))
        return {Subsampling::none, SubsamplingReason::sharpColourEdges};
    if (hasColouredDetail(blue, red))
        return {Subsampling::none, SubsamplingReason::colouredDetail};
    return {Subsampling::both, SubsamplingReason::softColour};
}

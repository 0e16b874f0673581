#include "output/perceptual_tables.h"

#include <algorithm>

namespace {

// N. Robidoux's table (published on the ImageMagick forum, and the table of
// MozJPEG's smallest-output profile): a smooth ramp, symmetric across the
// diagonal, from 16 for the lowest frequencies to 418 for the highest. The
// eye's contrast sensitivity falls steadily with frequency and is the same
// horizontally and vertically, which Annex K's uneven table (an average of
// one set of viewing tests) is not; the ramp spends the bits on the low
// frequencies that show and lets the trellis drop what the eye misses. With
// the quality scaling below, its DC step at a given quality is Annex K's,
// so flat areas look as they always did for a setting.
constexpr QuantTable kRamp = {
    16, 16, 16, 18, 25, 37, 56, 85,     //
    16, 17, 20, 27, 34, 40, 53, 75,     //
    16, 20, 24, 31, 43, 62, 91, 135,    //
    18, 27, 31, 40, 53, 74, 106, 156,   //
    25, 34, 43, 53, 69, 94, 131, 189,   //
    37, 40, 62, 74, 94, 124, 169, 238,  //
    56, 53, 91, 106, 131, 169, 226, 311, //
    85, 75, 135, 156, 189, 238, 311, 418,
};

// Chroma steps relative to luma's. With every chroma sample kept the eye's
// lower acuity for colour allows coarser steps; halved chroma has already
// lost its fine detail, and each of its samples covers four pixels.
constexpr double kChromaScaleWhole = 1.5;
constexpr double kChromaScaleHalved = 1.1;

// libjpeg's quality scaling, so that 1 to 100 keeps its familiar meaning:
// 50 is the table itself, 100 all ones.
double qualityScale(int quality)
{
    quality = std::clamp(quality, 1, 100);
    return (quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality) / 100.0;
}

QuantTable scaled(double scale)
{
    QuantTable table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint16_t>(std::clamp(kRamp[i] * scale + 0.5, 1.0, 255.0));
    return table;
}

} // namespace

std::array<QuantTable, 3> perceptualTables(int quality, Subsampling subsampling)
{
    const double scale = qualityScale(quality);
    const double chroma = scale * (subsampling == Subsampling::none ? kChromaScaleWhole
                                                                      : kChromaScaleHalved);
    const QuantTable chromaTable = scaled(chroma);
    return {scaled(scale), chromaTable, chromaTable};
}

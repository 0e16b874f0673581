#include "output/perceptual_tables.h"

#include <algorithm>

namespace {

// The square root of N. Robidoux's table (published on the ImageMagick
// forum; the table of MozJPEG's smallest-output profile), times 16. His is
// a smooth ramp, symmetric across the diagonal, from 16 for the lowest
// frequencies to 418 for the highest: the eye's contrast sensitivity falls
// steadily with frequency and is the same across and down, which Annex K's
// uneven table (an average of one set of viewing tests) is not. Its root
// keeps the shape but is far gentler at high frequencies (16 to 82): the
// trellis already drops the high-frequency levels that are not worth their
// bits, block by block, so a coarse table only takes away the ones that
// are. Measured on the rate-distortion bench (bench/rd.sh), the root needs
// about 7 % fewer bytes than the ramp itself at equal butteraugli distance
// and 5 % at equal SSIM; flatter still (the 0.3 power) loses on butteraugli.
// Its DC step is Annex K's, so flat areas look as they always did at a
// quality setting.
constexpr QuantTable kRamp = {
    16, 16, 16, 17, 20, 24, 30, 37, //
    16, 16, 18, 21, 23, 25, 29, 35, //
    16, 18, 20, 22, 26, 31, 38, 46, //
    17, 21, 22, 25, 29, 34, 41, 50, //
    20, 23, 26, 29, 33, 39, 46, 55, //
    24, 25, 31, 34, 39, 45, 52, 62, //
    30, 29, 38, 41, 46, 52, 60, 71, //
    37, 35, 46, 50, 55, 62, 71, 82,
};

// Chroma steps are coarser than luma's: the eye resolves colour less
// finely. Measured against MozJPEG on twelve photographs (with halved
// chroma sharpened for the decoder's upsampling), 1.75 times luma's is
// better than the plain averages were at equal butteraugli distance and at
// equal luma SSIM at once; near transparency (butteraugli 1 to 1.5, from
// quality 90) 1.5 times needs 3 % fewer bytes than 1.75, and matches
// jpegli's baseline files there.
constexpr double kChromaScale = 1.75;
constexpr double kFineChromaScale = 1.5;
constexpr int kFineChromaFromQuality = 90;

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

std::array<QuantTable, 3> perceptualTables(int quality)
{
    const double scale = qualityScale(quality);
    const QuantTable chromaTable =
        scaled(scale * (quality >= kFineChromaFromQuality ? kFineChromaScale : kChromaScale));
    return {scaled(scale), chromaTable, chromaTable};
}

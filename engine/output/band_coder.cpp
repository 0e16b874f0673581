#include "output/band_coder.h"

#include "output/block_dct.h"
#include "output/overshoot_deringing.h"
#include "output/sample_kernels.h"
#include "output/trellis_quantiser.h"

#include <algorithm>

namespace {

// Where chroma is halved, a decoder stretches it back with libjpeg's
// "fancy" upsampling: each full-size sample is 3/4 of the nearest halved
// sample and 1/4 of the next one beyond it, in each halved direction. Plain
// averages stretched so blur every colour edge a second time, which shows
// most in smooth colour gradients and along coloured outlines. One step of
// back-projection corrects the averages by the average of what the
// stretched result still misses. On the rate-distortion bench's
// photographs, halving alone (nothing quantised) cost up to 1.3 in
// butteraugli distance and sharpened up to 0.8, and at quality 95 the
// distance fell by up to a quarter. Samples beyond the block are taken as
// its edge samples, so blocks stay independent of each other.
template <int across, int down>
VELMORA_KERNEL void sharpenForUpsampling(const float full[8 * down][8 * across], float samples[64])
{
    // The halved sample nearest to and next beyond full-size position p.
    constexpr auto nearest = [](int p, int step) { return p / step; };
    constexpr auto beyond = [](int p, int step) {
        if (step == 1)
            return p;
        const int n = p / 2 + (p % 2 == 0 ? -1 : 1);
        return n < 0 ? 0 : (n > 7 ? 7 : n);
    };
    constexpr float nearWeightAcross = across == 2 ? 0.75f : 1.f;
    constexpr float nearWeightDown = down == 2 ? 0.75f : 1.f;
    float missed[64] = {};
    for (int y = 0; y < 8 * down; ++y) {
        const int y0 = nearest(y, down), y1 = beyond(y, down);
        for (int x = 0; x < 8 * across; ++x) {
            const int x0 = nearest(x, across), x1 = beyond(x, across);
            const float near = nearWeightAcross * samples[8 * y0 + x0] +
                               (1 - nearWeightAcross) * samples[8 * y0 + x1];
            const float far = nearWeightAcross * samples[8 * y1 + x0] +
                              (1 - nearWeightAcross) * samples[8 * y1 + x1];
            const float stretched = nearWeightDown * near + (1 - nearWeightDown) * far;
            missed[8 * y0 + x0] += full[y][x] - stretched;
        }
    }
    // A decoder clamps the halved samples before stretching them, so a
    // correction beyond the sample range would be lost.
    constexpr float scale = 1.f / (across * down);
    for (int i = 0; i < 64; ++i)
        samples[i] = std::clamp(samples[i] + missed[i] * scale, -128.f, 127.f);
}

// The block at column bx of block row `blockRow` of the band, shifted to
// be centred on zero, each sample the average of stepAcross x stepDown
// staged samples, sharpened for the decoder's upsampling where halved.
template <int across, int down>
VELMORA_KERNEL void loadBlock(const StagedBand& band, int staged, int32_t blockRow, int32_t bx,
                              float samples[64])
{
    constexpr float scale = 1.f / (across * down);
    float full[8 * down][8 * across];
    for (int y = 0; y < 8 * down; ++y) {
        const uint8_t* row =
            band.row(staged, blockRow * 8 * down + y) + static_cast<size_t>(bx) * 8 * across;
        for (int x = 0; x < 8 * across; ++x)
            full[y][x] = static_cast<float>(row[x]) - 128.f;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float sum = 0;
            for (int dy = 0; dy < down; ++dy)
                for (int dx = 0; dx < across; ++dx)
                    sum += full[y * down + dy][x * across + dx];
            samples[8 * y + x] = sum * scale;
        }
    if constexpr (across * down > 1)
        sharpenForUpsampling<across, down>(full, samples);
}

template <int across, int down>
VELMORA_KERNEL void codeComponent(const StagedBand& band, const BandComponent& component,
                                  const AcPrices& prices, CodedBlocks& blocks, SymbolCounts& counts)
{
    // Block rows of this component in a band: 2, or 1 where chroma is
    // halved down.
    constexpr int32_t rowsPerBand = kBandRows / 8 / down;
    const int32_t firstRow = band.index * rowsPerBand;
    const int32_t across_ = blocks.blocksAcross(component.component);
    float samples[64], coefficients[64];
    int16_t levels[64];
    for (int32_t r = 0; r < rowsPerBand; ++r) {
        const int32_t row = firstRow + r;
        if (row >= blocks.blocksDown(component.component))
            break;
        for (int32_t bx = 0; bx < across_; ++bx) {
            loadBlock<across, down>(band, component.staged, r, bx, samples);
            if (component.luma && hasSaturatedSamples(samples))
                deringSaturatedEdges(samples, component.dcStep);
            forwardDct(samples, coefficients);
            trellisLevels(coefficients, *component.steps, prices, distortionWeight(coefficients), levels);
            blocks.append(component.component, row, levels, counts);
        }
    }
}

VELMORA_KERNEL void codeBandKernel(const StagedBand& band, const std::vector<BandComponent>& components,
                                   const TablePrices& prices, CodedBlocks& blocks, TableCounts& counts)
{
    for (const BandComponent& component : components) {
        const size_t table = component.luma ? 0 : 1;
        const AcPrices& price = prices[table];
        SymbolCounts& count = counts[table];
        if (component.stepAcross == 1 && component.stepDown == 1)
            codeComponent<1, 1>(band, component, price, blocks, count);
        else if (component.stepDown == 1)
            codeComponent<2, 1>(band, component, price, blocks, count);
        else
            codeComponent<2, 2>(band, component, price, blocks, count);
    }
}

__attribute__((target("avx2"))) void codeBandWithAvx2(const StagedBand& band,
                                                      const std::vector<BandComponent>& components,
                                                      const TablePrices& prices, CodedBlocks& blocks,
                                                      TableCounts& counts)
{
    codeBandKernel(band, components, prices, blocks, counts);
}

void codeBandPlain(const StagedBand& band, const std::vector<BandComponent>& components,
                   const TablePrices& prices, CodedBlocks& blocks, TableCounts& counts)
{
    codeBandKernel(band, components, prices, blocks, counts);
}

} // namespace

// A plain test and two copies rather than the compiler's target_clones,
// for the reason given in jpeg_planes.cpp. Neither copy fuses a multiply
// and an add, so both give the same bytes.
void codeBand(const StagedBand& band, const std::vector<BandComponent>& components,
              const TablePrices& prices, CodedBlocks& blocks, TableCounts& counts)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        codeBandWithAvx2(band, components, prices, blocks, counts);
    else
        codeBandPlain(band, components, prices, blocks, counts);
}

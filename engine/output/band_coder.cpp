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
// back-projection corrects each average by the average of what the
// stretched result misses over its own full-size samples; since the
// averages are those samples' mean, the step is l + (l - K l), K the mean
// over a halved sample's full-size samples of the stretch, [1 6 1] / 8 in
// each halved direction. On the rate-distortion bench's photographs,
// halving alone (nothing quantised) cost up to 1.3 in butteraugli distance
// and sharpened up to 0.8, and at quality 95 the distance fell by up to a
// quarter. Samples beyond the block are taken as its edge samples, so
// blocks stay independent of each other.
template <int across, int down>
VELMORA_KERNEL void sharpenForUpsampling(float samples[64])
{
    const auto spread = [](float before, float here, float after) {
        return (before + 6 * here + after) * 0.125f;
    };
    float stretched[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float here = samples[8 * y + x];
            stretched[8 * y + x] =
                down == 2 ? spread(samples[8 * (y > 0 ? y - 1 : 0) + x], here, samples[8 * (y < 7 ? y + 1 : 7) + x])
                          : here;
        }
    // A decoder clamps the halved samples before stretching them, so a
    // correction beyond the sample range would be lost.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float* row = stretched + 8 * y;
            const float blurred = across == 2 ? spread(row[x > 0 ? x - 1 : 0], row[x], row[x < 7 ? x + 1 : 7]) : row[x];
            samples[8 * y + x] = std::clamp(2 * samples[8 * y + x] - blurred, -128.f, 127.f);
        }
}

// The block at column bx of block row `blockRow` of the band, shifted to
// be centred on zero, each sample the average of stepAcross x stepDown
// staged samples, sharpened for the decoder's upsampling where halved.
template <int across, int down>
VELMORA_KERNEL void loadBlock(const StagedBand& band, int staged, int32_t blockRow, int32_t bx,
                              float samples[64])
{
    constexpr float scale = 1.f / (across * down);
    for (int y = 0; y < 8; ++y) {
        const int32_t top = (blockRow * 8 + y) * down;
        const uint8_t* rows[down];
        for (int dy = 0; dy < down; ++dy)
            rows[dy] = band.row(staged, top + dy) + static_cast<size_t>(bx) * 8 * across;
        for (int x = 0; x < 8; ++x) {
            int sum = 0;
            for (int dy = 0; dy < down; ++dy)
                for (int dx = 0; dx < across; ++dx)
                    sum += rows[dy][x * across + dx];
            samples[8 * y + x] = static_cast<float>(sum) * scale - 128.f;
        }
    }
    if constexpr (across * down > 1)
        sharpenForUpsampling<across, down>(samples);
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

#include "output/band_coder.h"

#include "output/block_dct.h"
#include "output/overshoot_deringing.h"
#include "output/sample_kernels.h"
#include "output/trellis_quantiser.h"

namespace {

// The block at column bx of block row `blockRow` of the band, shifted to
// be centred on zero, each sample the average of stepAcross x stepDown
// staged samples.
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

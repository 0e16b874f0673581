#include "output/rd_encoder.h"

#include "output/block_dct.h"
#include "output/block_symbols.h"
#include "output/coefficient_writer.h"
#include "output/huffman_lengths.h"
#include "output/overshoot_deringing.h"
#include "output/perceptual_tables.h"
#include "output/trellis_quantiser.h"

#include <algorithm>
#include <thread>

namespace {

// Where one coded component takes its samples: `plane`, averaged over
// `stepAcross` x `stepDown` when the component is coded at less than the
// plane's size.
struct ComponentSource {
    const ComponentPlane* plane;
    int stepAcross;
    int stepDown;
    int32_t blocksAcross;
    int32_t blocksDown;
    int table; // 0 luma, 1 chroma: its AC code lengths
};

// The samples of block (bx, by), shifted to be centred on zero; edges
// repeat the last coded sample, as libjpeg pads.
void loadEdgeBlock(const ComponentSource& source, int32_t bx, int32_t by, float samples[64])
{
    const ComponentPlane& plane = *source.plane;
    const int32_t codedWidth = (plane.width + source.stepAcross - 1) / source.stepAcross;
    const int32_t codedHeight = (plane.height + source.stepDown - 1) / source.stepDown;
    const float scale = 1.f / static_cast<float>(source.stepAcross * source.stepDown);
    for (int y = 0; y < 8; ++y) {
        const int32_t codedY = std::min(by * 8 + y, codedHeight - 1);
        for (int x = 0; x < 8; ++x) {
            const int32_t codedX = std::min(bx * 8 + x, codedWidth - 1);
            int sum = 0;
            for (int dy = 0; dy < source.stepDown; ++dy) {
                const int32_t planeY = std::min(codedY * source.stepDown + dy, plane.height - 1);
                const uint8_t* row = plane.rows[planeY];
                for (int dx = 0; dx < source.stepAcross; ++dx)
                    sum += row[std::min(codedX * source.stepAcross + dx, plane.width - 1)];
            }
            samples[8 * y + x] = static_cast<float>(sum) * scale - 128.f;
        }
    }
}

// The same for blocks whose samples all lie inside the plane: most of
// them, read without the edge checks.
template <int across, int down>
void loadInnerBlock(const ComponentPlane& plane, int32_t bx, int32_t by, float samples[64])
{
    constexpr float scale = 1.f / (across * down);
    for (int y = 0; y < 8; ++y) {
        const uint8_t* rows[down];
        for (int dy = 0; dy < down; ++dy)
            rows[dy] = plane.rows[(by * 8 + y) * down + dy] + bx * 8 * across;
        for (int x = 0; x < 8; ++x) {
            int sum = 0;
            for (int dy = 0; dy < down; ++dy)
                for (int dx = 0; dx < across; ++dx)
                    sum += rows[dy][x * across + dx];
            samples[8 * y + x] = static_cast<float>(sum) * scale - 128.f;
        }
    }
}

void loadBlock(const ComponentSource& source, int32_t bx, int32_t by, float samples[64])
{
    const ComponentPlane& plane = *source.plane;
    const bool inside = (bx + 1) * 8 * source.stepAcross <= plane.width &&
                        (by + 1) * 8 * source.stepDown <= plane.height;
    if (!inside)
        loadEdgeBlock(source, bx, by, samples);
    else if (source.stepAcross == 1 && source.stepDown == 1)
        loadInnerBlock<1, 1>(plane, bx, by, samples);
    else if (source.stepDown == 1)
        loadInnerBlock<2, 1>(plane, bx, by, samples);
    else
        loadInnerBlock<2, 2>(plane, bx, by, samples);
}

// First pass: plain rounding over a sample of the blocks, counted, so
// that the trellis prices its levels with codes near the final ones.
constexpr int32_t kCountedRowStep = 4;

std::array<CodeLengths, 2> firstCodeLengths(const std::vector<ComponentSource>& sources,
                                            const std::array<QuantTable, 3>& tables)
{
    std::array<SymbolCounts, 2> counts{};
    seedAcSymbols(counts[0]);
    seedAcSymbols(counts[1]);
    float samples[64], coefficients[64];
    int16_t levels[64];
    for (size_t c = 0; c < sources.size(); ++c) {
        const ComponentSource& source = sources[c];
        for (int32_t by = 0; by < source.blocksDown; by += kCountedRowStep)
            for (int32_t bx = 0; bx < source.blocksAcross; ++bx) {
                loadBlock(source, bx, by, samples);
                forwardDct(samples, coefficients);
                roundLevels(coefficients, tables[c], levels);
                countAcSymbols(levels, counts[source.table]);
            }
    }
    return {huffmanCodeLengths(counts[0]), huffmanCodeLengths(counts[1])};
}

// Second pass: every block through the trellis, written into the
// writer's arrays. Each block depends only on its own samples and the
// first pass's codes, so any share of rows gives the same levels.
void quantiseRows(const ComponentSource& source, const QuantTable& steps, const CodeLengths& lengths,
                  bool dering, const CoefficientWriter& writer, int component, int32_t firstRow,
                  int32_t endRow)
{
    float samples[64], coefficients[64];
    for (int32_t by = firstRow; by < endRow; ++by) {
        JBLOCKROW blocks = writer.blockRow(component, by);
        for (int32_t bx = 0; bx < source.blocksAcross; ++bx) {
            loadBlock(source, bx, by, samples);
            if (dering)
                deringSaturatedEdges(samples, steps[0]);
            forwardDct(samples, coefficients);
            trellisLevels(coefficients, steps, lengths, distortionWeight(coefficients), blocks[bx]);
        }
    }
}

} // namespace

std::optional<RdOutput> encodeRd(const YccPlanes& planes, const RdSettings& settings)
{
    if (planes.width < 1 || planes.height < 1 || planes.components() < 1)
        return std::nullopt;
    RdOutput output;
    output.subsampling = resolveSubsampling(planes, settings.quality, settings.subsampling);
    const std::array<QuantTable, 3> tables = perceptualTables(settings.quality);
    const SamplingFactors luma = lumaFactors(output.subsampling);

    CoefficientWriter writer;
    const CoefficientLayout layout{planes.width, planes.height, planes.components(), luma};
    if (!writer.begin(layout, tables, settings.progressive))
        return std::nullopt;

    std::vector<ComponentSource> sources;
    for (int c = 0; c < planes.components(); ++c) {
        const ComponentPlane& plane = planes.planes[c];
        const bool fullAcross = plane.width == planes.width;
        const bool fullDown = plane.height == planes.height;
        sources.push_back({&plane, c > 0 && fullAcross && luma.across == 2 ? 2 : 1,
                           c > 0 && fullDown && luma.down == 2 ? 2 : 1, writer.blocksAcross(c),
                           writer.blocksDown(c), c == 0 ? 0 : 1});
    }
    const std::array<CodeLengths, 2> lengths = firstCodeLengths(sources, tables);

    // The rows of every component, shared in two halves (and so on).
    const int threads = std::max(1, settings.threads);
    const auto share = [&](int part) {
        for (int c = 0; c < planes.components(); ++c) {
            const ComponentSource& source = sources[c];
            const int32_t first = source.blocksDown * part / threads;
            const int32_t end = source.blocksDown * (part + 1) / threads;
            quantiseRows(source, tables[c],
                         lengths[source.table], c == 0, writer, c, first, end);
        }
    };
    {
        std::vector<std::jthread> others;
        for (int part = 1; part < threads; ++part)
            others.emplace_back(share, part);
        share(0);
    }
    if (!writer.finish(settings.iccProfile, output.bytes))
        return std::nullopt;
    return output;
}

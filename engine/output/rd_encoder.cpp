/*
 * Codes a picture band by band and writes it as a JPEG. One thread reads rows into bands taken
 * from a small fixed pool, and worker threads code each band into the shared CodedBlocks,
 * reporting its symbol counts to a CodePricing. When the subsampling can be decided before the
 * chroma is seen, a single pass codes all three components. Otherwise the first pass codes luma
 * while keeping the chroma planes, the subsampling is chosen from them, and a second pass codes
 * chroma from those stored planes. The blocks are then written as baseline with fitted or standard
 * Huffman tables, or as the smaller of two progressive scripts.
 */
#include "output/rd_encoder.h"

#include "output/band_coder.h"
#include "output/baseline_writer.h"
#include "output/code_pricing.h"
#include "output/coded_blocks.h"
#include "output/coefficient_writer.h"
#include "output/huffman_table.h"
#include "output/perceptual_tables.h"
#include "output/progressive_scans.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace {

// Works in 64 bits so that value + by - 1 cannot overflow near INT32_MAX; expects a positive `by`.
// Example: ceilDiv(17, 8) gives 24 / 8 = 3.
int32_t ceilDiv(int32_t value, int32_t by)
{
    return static_cast<int32_t>((int64_t{value} + by - 1) / by);
}

// Bands between the thread that stages them and the threads that code
// them: a few staged bands in circulation, so that memory stays bounded
// and the reader is never far ahead of the coders.
class BandQueue {
public:
    // Every band is allocated here, once, with kBandRows rows of `stride` bytes for each staged
    // component; later calls only move pointers between the two deques, and all_ keeps ownership.
    BandQueue(int bands, int stagedComponents, size_t stride)
    {
        for (int i = 0; i < bands; ++i) {
            auto band = std::make_unique<StagedBand>();
            band->stride = stride;
            band->samples.resize(stride * static_cast<size_t>(kBandRows * stagedComponents));
            free_.push_back(band.get());
            all_.push_back(std::move(band));
        }
    }

    // Blocks until a coder releases a band, so the reader can never run more than the pool's size
    // ahead of the slowest coder.
    StagedBand* freeBand() { return take(free_, false); }
    void push(StagedBand* band) { put(staged_, band); }
    // Null once the queue is closed and empty.
    StagedBand* next() { return take(staged_, true); }
    void release(StagedBand* band) { put(free_, band); }
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    // Both deques share one condition variable. Only next() passes untilClosed, so freeBand()
    // keeps waiting after close() and never returns null.
    StagedBand* take(std::deque<StagedBand*>& from, bool untilClosed)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !from.empty() || (untilClosed && closed_); });
        if (from.empty())
            return nullptr;
        StagedBand* band = from.front();
        from.pop_front();
        return band;
    }
    // notify_all because waiters on either deque sleep on the same condition variable, and
    // notify_one could wake the wrong kind of waiter.
    void put(std::deque<StagedBand*>& to, StagedBand* band)
    {
        std::lock_guard lock(mutex_);
        to.push_back(band);
        changed_.notify_all();
    }

    std::vector<std::unique_ptr<StagedBand>> all_;
    std::deque<StagedBand*> free_;
    std::deque<StagedBand*> staged_;
    bool closed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// One pass over `rows`: staged component s is the rows' component
// staged[s]; `components` say what is coded of them. With `keptChroma`,
// the rows' components 1 and 2 are kept there as they pass.
struct Pass {
    std::vector<int> staged;
    std::vector<BandComponent> components;
    YccPlanes* keptChroma = nullptr;
};

// Copies a row into a staged row and repeats its last sample to the end.
void stageRow(const uint8_t* row, int32_t width, uint8_t* staged, size_t stride)
{
    // Needs width of at least 1 and stride of at least width. Example: width 20 with stride 32
    // copies 20 samples, then fills the other 12 with row[19], so edge blocks see repeated
    // samples.
    std::memcpy(staged, row, static_cast<size_t>(width));
    std::memset(staged + width, row[width - 1], stride - static_cast<size_t>(width));
}

// Returns false when a row could not be read or cancel was seen between bands. If any coder ran
// out of memory, throws std::bad_alloc after every coder has been joined.
bool codePass(YccRows& rows, const Pass& pass, CodedBlocks& blocks, CodePricing& pricing, int threads,
              const std::atomic<bool>* cancel)
{
    const int32_t width = rows.width();
    const int32_t height = rows.height();
    const int32_t bands = ceilDiv(height, kBandRows);
    // Rounded up to a multiple of 16, so that a full pair of 8-sample blocks fits at the right
    // edge; for example, width 100 gives stride 112.
    const size_t stride = static_cast<size_t>(ceilDiv(width, 16)) * 16;
    const int stagedComponents = static_cast<int>(pass.staged.size());
    threads = std::max(1, threads);
    // Two bands beyond the coders' count, so that the reader can stage the next band while every
    // coder holds one.
    BandQueue queue(threads + 2, stagedComponents, stride);

    // Written from coder threads and read only after they are joined; a failed band still reaches
    // bandDone and release.
    std::atomic<bool> outOfMemory = false;
    const auto code = [&] {
        while (StagedBand* band = queue.next()) {
            const TablePrices& prices = pricing.pricesFor(band->index);
            TableCounts counts{};
            try {
                codeBand(*band, pass.components, prices, blocks, counts);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            // Done even when it failed, so that no band waits for it.
            pricing.bandDone(band->index, counts);
            queue.release(band);
        }
    };
    bool read = true;
    {
        std::vector<std::jthread> coders;
        for (int t = 0; t < threads; ++t)
            coders.emplace_back(code);
        // Closed before the coders are joined, however this block is left.
        const struct Closer {
            BandQueue& queue;
            ~Closer() { queue.close(); }
        } closer{queue};
        // Stops at the first band after `read` turns false; the Closer then lets the coders drain
        // the bands already pushed and exit.
        for (int32_t b = 0; b < bands && read; ++b) {
            if (cancelRequested(cancel)) {
                read = false;
                break;
            }
            StagedBand* band = queue.freeBand();
            band->index = b;
            for (int32_t y = 0; y < kBandRows; ++y) {
                const int32_t pictureRow = b * kBandRows + y;
                // Rows below the picture repeat the row above. y is never 0 here, since b < bands
                // puts each band's first row inside the picture.
                if (pictureRow >= height) {
                    for (int s = 0; s < stagedComponents; ++s)
                        std::memcpy(band->row(s, y), band->row(s, y - 1), stride);
                    continue;
                }
                const uint8_t* components[3];
                if (!rows.next(components)) {
                    read = false;
                    break;
                }
                for (int s = 0; s < stagedComponents; ++s)
                    stageRow(components[pass.staged[static_cast<size_t>(s)]], width, band->row(s, y), stride);
                // Chroma is kept at full width without padding, at its picture row, for the second
                // pass and the subsampling choice.
                if (pass.keptChroma != nullptr)
                    for (int c = 0; c < 2; ++c)
                        std::memcpy(pass.keptChroma->row(c, pictureRow), components[c + 1],
                                    static_cast<size_t>(width));
            }
            // A band left half staged by a failed read is never coded; it stays outside both
            // deques until the queue is destroyed.
            if (read)
                queue.push(band);
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    return read;
}

// The file's Huffman tables: fitted to every symbol chosen, or standard.
HuffmanTables tablesFor(const CodedBlocks& blocks, SamplingFactors luma, const TableCounts& acCounts,
                        bool optimise)
{
    // The AC counts come from the passes' pricing totals; the DC counts are taken from the stored
    // blocks here.
    if (!optimise)
        return standardHuffmanTables();
    std::array<SymbolCounts, 2> dcCounts{};
    countDcSymbols(blocks, luma, dcCounts);
    HuffmanTables tables;
    for (size_t t = 0; t < 2; ++t) {
        tables.dc[t] = HuffmanTable::withLengths(huffmanCodeLengths(dcCounts[t]));
        tables.ac[t] = HuffmanTable::withLengths(huffmanCodeLengths(acCounts[t]));
    }
    return tables;
}

// An empty `scans`, as writeSmallestProgressive passes for its second try, stands for libjpeg's
// standard script.
bool writeProgressive(const BaselineFrame& frame, const CodedBlocks& blocks, std::vector<jpeg_scan_info> scans,
                      const std::vector<uint8_t>* iccProfile, std::vector<uint8_t>& bytes)
{
    CoefficientWriter writer;
    const CoefficientLayout layout{frame.width, frame.height, blocks.components(), frame.luma};
    if (!writer.begin(layout, frame.steps, std::move(scans)))
        return false;
    for (int c = 0; c < blocks.components(); ++c)
        for (int32_t row = 0; row < blocks.blocksDown(c); ++row)
            blocks.expandRow(c, row, writer.blockRow(c, row));
    return writer.finish(iccProfile, bytes);
}

// From this quality on libjpeg's standard script, whose refinement scans
// send the levels' last bit apart, is written too and kept when smaller:
// on the rate-distortion bench's pictures it was up to 3 % smaller at
// quality 95 and up to 0.7 % at 90 on some, and larger on every one below.
constexpr int kRefinementScansFromQuality = 90;

// The script chosen for these blocks is always written. From kRefinementScansFromQuality on, the
// standard script is written as well and replaces it only when strictly smaller, so a tie keeps
// the chosen script.
bool writeSmallestProgressive(const BaselineFrame& frame, const CodedBlocks& blocks, int quality,
                              const std::vector<uint8_t>* iccProfile, std::vector<uint8_t>& bytes)
{
    if (!writeProgressive(frame, blocks, progressiveScans(blocks), iccProfile, bytes))
        return false;
    if (quality < kRefinementScansFromQuality)
        return true;
    std::vector<uint8_t> refined;
    if (!writeProgressive(frame, blocks, {}, iccProfile, refined))
        return false;
    if (refined.size() < bytes.size())
        bytes.swap(refined);
    return true;
}

class RdEncoder {
public:
    // The member order matters for the initialisers: steps_ is built from tables_, declared just
    // before it. blocks_ holds one component for grey pictures and three for colour.
    RdEncoder(YccRows& rows, const RdSettings& settings)
        : rows_(rows), settings_(settings), colour_(rows.components() == 3),
          tables_(perceptualTables(settings.quality)),
          steps_{QuantSteps(tables_[0]), QuantSteps(tables_[1]), QuantSteps(tables_[2])},
          blocks_(colour_ ? 3 : 1)
    {
    }

    std::optional<RdOutput> encode();

private:
    BandComponent component(int component, int staged, Subsampling subsampling) const;
    void setUpChroma(Subsampling subsampling);

    YccRows& rows_;
    const RdSettings& settings_;
    const bool colour_;
    const std::array<QuantTable, 3> tables_;
    const std::array<QuantSteps, 3> steps_;
    CodedBlocks blocks_;
};

// Luma gets factors 1 by 1, and each chroma component takes luma's sampling factors. The last
// field is true only for luma.
BandComponent RdEncoder::component(int c, int staged, Subsampling subsampling) const
{
    const SamplingFactors luma = lumaFactors(subsampling);
    const bool chroma = c > 0;
    return BandComponent{staged,
                         c,
                         chroma ? luma.across : 1,
                         chroma ? luma.down : 1,
                         &steps_[static_cast<size_t>(c)],
                         tables_[static_cast<size_t>(c)][0],
                         !chroma};
}

// Chroma block counts are taken over 8 times luma's factor. For example, width 100 with
// luma.across 2 gives ceilDiv(100, 16) = 7 blocks across.
void RdEncoder::setUpChroma(Subsampling subsampling)
{
    const SamplingFactors luma = lumaFactors(subsampling);
    for (int c = 1; c < 3; ++c)
        blocks_.setUpComponent(c, ceilDiv(rows_.width(), 8 * luma.across),
                               ceilDiv(rows_.height(), 8 * luma.down));
}

std::optional<RdOutput> RdEncoder::encode()
{
    const int32_t width = rows_.width();
    const int32_t height = rows_.height();
    if (width < 1 || height < 1)
        return std::nullopt;
    const int32_t bands = ceilDiv(height, kBandRows);
    // Luma's block grid never depends on subsampling, so it is set up before any pass.
    blocks_.setUpComponent(0, ceilDiv(width, 8), ceilDiv(height, 8));

    RdOutput output;
    const std::optional<SubsamplingChoice> ahead = subsamplingKnownAhead(
        colour_, settings_.quality, settings_.subsampling, settings_.sourceChromaHalved);
    const Subsampling aheadSubsampling = ahead ? ahead->subsampling : Subsampling::none;
    Pass first;
    first.staged = {0};
    first.components = {component(0, 0, aheadSubsampling)};
    YccPlanes keptChroma;
    // With the subsampling known ahead, chroma's grid is set up now and its planes are never
    // stored. Otherwise keptChroma holds two full-size planes until the second pass.
    if (colour_ && ahead) {
        setUpChroma(aheadSubsampling);
        first.staged = {0, 1, 2};
        first.components.push_back(component(1, 1, aheadSubsampling));
        first.components.push_back(component(2, 2, aheadSubsampling));
    } else if (colour_) {
        keptChroma.allocate(width, height, 2);
        first.keptChroma = &keptChroma;
    }
    CodePricing pricing(settings_.optimise, bands);
    if (!codePass(rows_, first, blocks_, pricing, settings_.threads, settings_.cancel))
        return std::nullopt;
    // The default SubsamplingChoice stands for grey pictures and is replaced below when colour was
    // not decided ahead.
    output.subsampling = ahead.value_or(SubsamplingChoice{});
    TableCounts counts = pricing.totals();

    // The chroma pass reads the stored planes as staged components 0 and 1, with its own pricing.
    // Only table 1's counts are taken from it; table 0's stay from the luma pass.
    if (colour_ && !ahead) {
        output.subsampling = subsamplingOfChroma(keptChroma.planes[0], keptChroma.planes[1]);
        const Subsampling chosen = output.subsampling.subsampling;
        setUpChroma(chosen);
        Pass chroma;
        chroma.staged = {0, 1};
        chroma.components = {component(1, 0, chosen), component(2, 1, chosen)};
        CodePricing chromaPricing(settings_.optimise, bands);
        StoredYccRows chromaRows(keptChroma);
        if (!codePass(chromaRows, chroma, blocks_, chromaPricing, settings_.threads, settings_.cancel))
            return std::nullopt;
        counts[1] = chromaPricing.totals()[1];
    }

    const BaselineFrame frame{width, height, lumaFactors(output.subsampling.subsampling), tables_};
    if (settings_.progressive) {
        if (!writeSmallestProgressive(frame, blocks_, settings_.quality, settings_.iccProfile, output.bytes))
            return std::nullopt;
    } else {
        // Baseline is the only path that uses the pricing's counts; progressive writing works from
        // the blocks alone.
        output.bytes = writeBaseline(frame, blocks_, tablesFor(blocks_, frame.luma, counts, settings_.optimise),
                                     settings_.iccProfile);
    }
    return output;
}

} // namespace

std::optional<RdOutput> encodeRd(YccRows& rows, const RdSettings& settings)
{
    return RdEncoder(rows, settings).encode();
}

// Wraps the planes as rows, so that whole pictures and samples go through the same band pipeline
// as streamed rows.
std::optional<RdOutput> encodeRd(const YccPlanes& planes, const RdSettings& settings)
{
    StoredYccRows rows(planes);
    return encodeRd(rows, settings);
}

#include "output/progressive_scans.h"

#include "output/block_symbols.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

// Where an AC band may start, in zig-zag positions, and 64 for the end: the
// two lowest frequencies, the next diagonal, the one after, the rest. A
// band runs from one edge to just before a later one.
constexpr std::array<int, 5> kEdges = {1, 3, 6, 10, 64};
constexpr int kEdgeCount = static_cast<int>(kEdges.size());

// libjpeg counts at most this many empty blocks in one symbol.
constexpr uint32_t kLongestEndRun = 0x7FFF;

// A scan's markers besides its coded data: a DHT segment with one table
// (21 bytes and one a symbol) and a one-component SOS segment (10 bytes).
constexpr uint64_t kScanMarkerBits = (21 + 10) * 8;

// What coding one component's levels in one band takes, as libjpeg's first
// AC scans code them: a run of blocks with nothing left in the band is one
// end-of-band symbol and its extra bits.
class BandTally {
public:
    BandTally(int first, int last) : first_(first), last_(last) {}

    // `positions` and `sizes` of a block's nonzero AC levels, in zig-zag
    // order.
    void add(const uint8_t* positions, const uint8_t* sizes, int count)
    {
        int previous = first_ - 1;
        for (int i = 0; i < count && positions[i] <= last_; ++i) {
            if (positions[i] < first_)
                continue;
            endRun();
            int run = positions[i] - previous - 1;
            for (; run > 15; run -= 16)
                ++counts_[kZeroRun16];
            ++counts_[static_cast<size_t>((run << 4) | sizes[i])];
            extraBits_ += sizes[i];
            previous = positions[i];
        }
        if (previous < last_ && ++emptyBlocks_ == kLongestEndRun)
            endRun();
    }

    uint64_t bits()
    {
        endRun();
        const CodeLengths lengths = huffmanCodeLengths(counts_);
        uint64_t total = extraBits_ + kScanMarkerBits;
        for (size_t symbol = 0; symbol < counts_.size(); ++symbol)
            if (counts_[symbol] != 0)
                total += counts_[symbol] * lengths[symbol] + 8;
        return total;
    }

private:
    void endRun()
    {
        if (emptyBlocks_ == 0)
            return;
        const int extra = 31 - __builtin_clz(emptyBlocks_);
        ++counts_[static_cast<size_t>(extra << 4)];
        extraBits_ += static_cast<uint64_t>(extra);
        emptyBlocks_ = 0;
    }

    int first_;
    int last_;
    SymbolCounts counts_{};
    uint64_t extraBits_ = 0;
    uint32_t emptyBlocks_ = 0;
};

// The estimated bits of component c's AC in every band between two edges:
// [from][to], from < to.
using BandBits = std::array<std::array<uint64_t, kEdgeCount>, kEdgeCount>;

BandBits bandBits(const CodedBlocks& blocks, int c)
{
    std::vector<BandTally> tallies;
    for (int from = 0; from < kEdgeCount; ++from)
        for (int to = from + 1; to < kEdgeCount; ++to)
            tallies.emplace_back(kEdges[static_cast<size_t>(from)], kEdges[static_cast<size_t>(to)] - 1);

    uint8_t positions[63];
    uint8_t sizes[63];
    for (int32_t row = 0; row < blocks.blocksDown(c); ++row) {
        AcSymbolReader reader(blocks.acSymbols(c, row));
        for (int32_t column = 0; column < blocks.blocksAcross(c); ++column) {
            int count = 0;
            int position = 0, size = 0, extra = 0;
            for (; reader.nextLevel(position, size, extra); ++count) {
                positions[count] = static_cast<uint8_t>(position);
                sizes[count] = static_cast<uint8_t>(size);
            }
            for (BandTally& tally : tallies)
                tally.add(positions, sizes, count);
        }
    }

    BandBits bits{};
    size_t next = 0;
    for (int from = 0; from < kEdgeCount; ++from)
        for (int to = from + 1; to < kEdgeCount; ++to)
            bits[static_cast<size_t>(from)][static_cast<size_t>(to)] = tallies[next++].bits();
    return bits;
}

jpeg_scan_info acScan(int c, int first, int last)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = c;
    scan.Ss = first;
    scan.Se = last;
    return scan;
}

// Component c's AC scans in the bands that code smallest, lowest first.
std::vector<jpeg_scan_info> acScans(const CodedBlocks& blocks, int c)
{
    const BandBits bits = bandBits(blocks, c);
    // The least bits up to each edge, and the edge the last band there
    // starts at.
    std::array<uint64_t, kEdgeCount> least{};
    std::array<int, kEdgeCount> start{};
    for (size_t to = 1; to < kEdges.size(); ++to) {
        least[to] = std::numeric_limits<uint64_t>::max();
        for (size_t from = 0; from < to; ++from)
            if (least[from] + bits[from][to] < least[to]) {
                least[to] = least[from] + bits[from][to];
                start[to] = static_cast<int>(from);
            }
    }
    std::vector<jpeg_scan_info> scans;
    for (int to = kEdgeCount - 1; to > 0; to = start[static_cast<size_t>(to)])
        scans.insert(scans.begin(), acScan(c, kEdges[static_cast<size_t>(start[static_cast<size_t>(to)])],
                                           kEdges[static_cast<size_t>(to)] - 1));
    return scans;
}

} // namespace

std::vector<jpeg_scan_info> progressiveScans(const CodedBlocks& blocks)
{
    std::vector<jpeg_scan_info> scans(1);
    scans[0].comps_in_scan = blocks.components();
    for (int c = 0; c < blocks.components(); ++c)
        scans[0].component_index[c] = c;

    const std::vector<jpeg_scan_info> luma = acScans(blocks, 0);
    scans.push_back(luma.front());
    for (int c = 1; c < blocks.components(); ++c)
        for (const jpeg_scan_info& scan : acScans(blocks, c))
            scans.push_back(scan);
    scans.insert(scans.end(), luma.begin() + 1, luma.end());
    return scans;
}

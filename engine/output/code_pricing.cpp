#include "output/code_pricing.h"

#include "output/block_symbols.h"
#include "output/huffman_table.h"

namespace {

// Band k is priced with the symbols of the bands above k - kLag, fitted
// again each time their number doubles from kFirstFit: far enough above
// that several threads never wait for each other, and seldom enough that
// fitting costs nothing (the statistics settle as they grow).
constexpr int32_t kLag = 4;
constexpr int32_t kFirstFit = 4;

bool isFittedAt(int32_t bands)
{
    return bands >= kFirstFit && (bands & (bands - 1)) == 0;
}

TablePrices standardPrices()
{
    const HuffmanTables& standard = standardHuffmanTables();
    return {AcPrices(standard.ac[0].lengths()), AcPrices(standard.ac[1].lengths())};
}

} // namespace

CodePricing::CodePricing(bool fitted, int32_t bands) : fitted_(fitted), pending_(static_cast<size_t>(bands))
{
    prices_.emplace(0, std::make_unique<TablePrices>(standardPrices()));
}

int32_t CodePricing::fittedTo(int32_t band)
{
    if (band < kLag + kFirstFit)
        return 0;
    int32_t fitted = kFirstFit;
    while (fitted * 2 <= band - kLag)
        fitted *= 2;
    return fitted;
}

void CodePricing::fitPrices(int32_t bands)
{
    std::array<CodeLengths, 2> lengths;
    for (size_t t = 0; t < 2; ++t) {
        SymbolCounts counts = totals_[t];
        seedAcSymbols(counts);
        lengths[t] = huffmanCodeLengths(counts);
    }
    prices_.emplace(bands, std::make_unique<TablePrices>(TablePrices{AcPrices(lengths[0]), AcPrices(lengths[1])}));
}

const TablePrices& CodePricing::pricesFor(int32_t band)
{
    const int32_t from = fitted_ ? fittedTo(band) : 0;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return prices_.count(from) != 0; });
    return *prices_.at(from);
}

void CodePricing::bandDone(int32_t band, const TableCounts& counts)
{
    std::lock_guard lock(mutex_);
    pending_[static_cast<size_t>(band)] = std::make_unique<TableCounts>(counts);
    bool fittedNew = false;
    while (bandsInOrder_ < static_cast<int32_t>(pending_.size()) && pending_[static_cast<size_t>(bandsInOrder_)]) {
        const TableCounts& done = *pending_[static_cast<size_t>(bandsInOrder_)];
        for (size_t t = 0; t < 2; ++t)
            for (size_t s = 0; s < 256; ++s)
                totals_[t][s] += done[t][s];
        pending_[static_cast<size_t>(bandsInOrder_)].reset();
        ++bandsInOrder_;
        if (fitted_ && isFittedAt(bandsInOrder_)) {
            fitPrices(bandsInOrder_);
            fittedNew = true;
        }
    }
    if (fittedNew)
        changed_.notify_all();
}

// The codes the trellis prices its choices with, band after band. With
// fitted tables, each band is priced with codes fitted to the symbols that
// the bands well above it chose (the standard tables for the first few), so
// that the prices come near the codes the file will have; which bands
// those are depends only on the band's number, so the levels, and the
// bytes, are the same whatever number of threads codes the bands and in
// whatever order they finish. With the standard tables, those are the
// prices throughout.
#pragma once

#include "output/trellis_quantiser.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Luma's [0] and chroma's [1].
using TablePrices = std::array<AcPrices, 2>;
using TableCounts = std::array<SymbolCounts, 2>;

class CodePricing {
public:
    // `fitted`: whether the file's tables are fitted to the picture.
    CodePricing(bool fitted, int32_t bands);

    // The prices for band `band`; waits until the bands they come from are
    // coded. The prices stay valid as long as the pricing.
    const TablePrices& pricesFor(int32_t band);
    // Band `band` is coded and chose `counts`.
    void bandDone(int32_t band, const TableCounts& counts);
    // Every band's counts added up.
    const TableCounts& totals() const { return totals_; }

private:
    // The band count whose symbols band `band` is priced with.
    static int32_t fittedTo(int32_t band);
    void fitPrices(int32_t bands);

    const bool fitted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Counts of bands coded but not yet added in order.
    std::vector<std::unique_ptr<TableCounts>> pending_;
    int32_t bandsInOrder_ = 0;
    TableCounts totals_{};
    std::map<int32_t, std::unique_ptr<TablePrices>> prices_;
};

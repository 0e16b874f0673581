// The default encoder's work on one band of 16 picture rows: the band's
// samples made into blocks (averaged where chroma is halved), deringed,
// transformed, quantised by the trellis and stored as symbols. Bands are
// independent of each other, so several threads can code them at once.
#pragma once

#include "output/code_pricing.h"
#include "output/coded_blocks.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kBandRows = 16;

// A band's rows, copied from the picture: each staged component's 16 rows
// (the picture's last row repeated below it), each row padded to whole
// MCUs with its last sample repeated.
struct StagedBand {
    int32_t index = 0; // the band of picture rows 16 index to 16 index + 15
    size_t stride = 0; // samples a row
    std::vector<uint8_t> samples;

    uint8_t* row(int component, int32_t y)
    {
        return samples.data() + stride * static_cast<size_t>(component * kBandRows + y);
    }
    const uint8_t* row(int component, int32_t y) const
    {
        return samples.data() + stride * static_cast<size_t>(component * kBandRows + y);
    }
};

// One JPEG component coded from a staged component.
struct BandComponent {
    int staged;      // which staged component holds its samples
    int component;   // its number in the file
    int stepAcross;  // samples averaged across (1 or 2) and down into one
    int stepDown;
    const QuantSteps* steps;
    int dcStep;      // the DC step, for deringing
    bool luma;       // luma is deringed and priced with table 0
};

// Codes every block of the components in `band` into `blocks`, adding the
// AC symbols to `counts`.
void codeBand(const StagedBand& band, const std::vector<BandComponent>& components,
              const TablePrices& prices, CodedBlocks& blocks, TableCounts& counts);

// The default encoder's quantised blocks, held compactly from the moment a
// block is quantised until the file is written: every block's DC level,
// and for each row of blocks the AC levels as the run/size symbols and
// extra bits that baseline JPEG codes them with. A photograph's blocks
// take a few bytes each instead of the 128 of their coefficients.
#pragma once

#include "output/huffman_lengths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CodedBlocks {
public:
    // Room for `components` components, each without blocks.
    explicit CodedBlocks(int components) : components_(static_cast<size_t>(components)) {}
    // Room for component c's blocksAcross x blocksDown blocks, all empty.
    void setUpComponent(int c, int32_t blocksAcross, int32_t blocksDown);

    int components() const { return static_cast<int>(components_.size()); }
    int32_t blocksAcross(int c) const { return components_[static_cast<size_t>(c)].across; }
    int32_t blocksDown(int c) const { return components_[static_cast<size_t>(c)].down; }

    // Adds the next block of row `row` of component c (levels in natural
    // order) and counts its AC symbols. Rows may be filled from several
    // threads at once, each row by one thread.
    void append(int c, int32_t row, const int16_t levels[64], SymbolCounts& acCounts);

    int16_t dc(int c, int32_t row, int32_t column) const
    {
        const Component& component = components_[static_cast<size_t>(c)];
        return component.dc[static_cast<size_t>(row) * static_cast<size_t>(component.across) +
                            static_cast<size_t>(column)];
    }
    // A row's AC symbols, block after block: a symbol byte (run << 4 | size,
    // 0x00 end of block, 0xF0 sixteen zeros), then, after a symbol with a
    // size, its extra bits in one byte (size up to 8) or two (low first).
    // A block ends with an end of block, or without one at its 63rd level.
    const std::vector<uint8_t>& acSymbols(int c, int32_t row) const
    {
        return components_[static_cast<size_t>(c)].ac[static_cast<size_t>(row)];
    }

    // Every block of component c's row as coefficients in natural order
    // (libjpeg's JBLOCKROW).
    void expandRow(int c, int32_t row, int16_t (*blocks)[64]) const;

private:
    struct Component {
        int32_t across = 0;
        int32_t down = 0;
        std::vector<int16_t> dc;
        std::vector<std::vector<uint8_t>> ac;
        std::vector<int32_t> filled; // blocks appended to each row
    };
    std::vector<Component> components_;
};

// Reads one row's AC symbols back block by block.
class AcSymbolReader {
public:
    explicit AcSymbolReader(const std::vector<uint8_t>& symbols) : next_(symbols.data()) {}
    // The next symbol of the current block and its extra bits; false at the
    // end of the block (after its end of block, if it has one).
    bool next(int& symbol, int& bits);
    // The next nonzero level of the current block: its zig-zag position,
    // its size and its extra bits; false at the end of the block.
    bool nextLevel(int& position, int& size, int& bits);

private:
    const uint8_t* next_;
    int position_ = 0; // zig-zag position of the last level read
};

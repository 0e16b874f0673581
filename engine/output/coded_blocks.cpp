/*
 * Packs each quantised block into its row's byte stream of AC symbols and extra bits as it is
 * appended, keeping DC levels in a separate array, and unpacks a row back into natural-order
 * coefficients. append writes the layout that AcSymbolReader::next parses, and expandRow rebuilds
 * blocks through nextLevel, so both sides must agree: a symbol byte, then one or two extra-bit
 * bytes with the low byte first.
 */
#include "output/coded_blocks.h"

#include "output/block_symbols.h"

#include <algorithm>
#include <cstdlib>

void CodedBlocks::setUpComponent(int c, int32_t blocksAcross, int32_t blocksDown)
{
    Component& component = components_[static_cast<size_t>(c)];
    component.across = blocksAcross;
    component.down = blocksDown;
    component.dc.assign(static_cast<size_t>(blocksAcross) * static_cast<size_t>(blocksDown), 0);
    component.ac.assign(static_cast<size_t>(blocksDown), {});
    component.filled.assign(static_cast<size_t>(blocksDown), 0);
}

void CodedBlocks::append(int c, int32_t row, const int16_t levels[64], SymbolCounts& acCounts)
{
    Component& component = components_[static_cast<size_t>(c)];
    // filled counts the blocks already appended, so it is the column of this block, and once it
    // equals across the row is complete.
    int32_t& column = component.filled[static_cast<size_t>(row)];
    component.dc[static_cast<size_t>(row) * static_cast<size_t>(component.across) +
                 static_cast<size_t>(column)] = levels[0];
    ++column;

    // At most 63 symbols of three bytes and sixteen-zero runs between.
    uint8_t coded[64 * 3];
    int used = 0;
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int level = levels[kZigZag[static_cast<size_t>(i)]];
        if (level == 0) {
            ++run;
            continue;
        }
        // A run of 16 or more zeros before a level becomes ZRL symbols; for example 20 zeros and
        // then a level give one 0xF0 and a symbol with run 4. Trailing zeros never emit ZRL
        // because EOB covers them.
        for (; run > 15; run -= 16) {
            coded[used++] = kZeroRun16;
            ++acCounts[kZeroRun16];
        }
        const int size = sizeCategory(std::abs(level));
        const int symbol = (run << 4) | size;
        ++acCounts[static_cast<size_t>(symbol)];
        coded[used++] = static_cast<uint8_t>(symbol);
        // Negative levels are coded as level - 1 in `size` bits.
        const unsigned bits = static_cast<unsigned>(level < 0 ? level - 1 : level) & ((1u << size) - 1);
        coded[used++] = static_cast<uint8_t>(bits);
        if (size > 8)
            coded[used++] = static_cast<uint8_t>(bits >> 8);
        run = 0;
    }
    // A block whose last zig-zag level is nonzero gets no EOB; the reader stops at position 63
    // instead.
    if (run > 0) {
        coded[used++] = kEndOfBlock;
        ++acCounts[kEndOfBlock];
    }
    std::vector<uint8_t>& symbols = component.ac[static_cast<size_t>(row)];
    symbols.insert(symbols.end(), coded, coded + used);
    if (column == component.across)
        symbols.shrink_to_fit();
}

bool AcSymbolReader::next(int& symbol, int& bits)
{
    // position_ at 63 means the previous level filled the block's last slot, so the block ended
    // without EOB; the reset readies the reader for the next block.
    if (position_ >= 63) {
        position_ = 0;
        return false;
    }
    symbol = *next_++;
    if (symbol == kEndOfBlock) {
        position_ = 0;
        return true;
    }
    if (symbol == kZeroRun16) {
        position_ += 16;
        bits = 0;
        return true;
    }
    const int size = symbol & 15;
    bits = *next_++;
    if (size > 8)
        bits |= *next_++ << 8;
    position_ += (symbol >> 4) + 1;
    return true;
}

bool AcSymbolReader::nextLevel(int& position, int& size, int& bits)
{
    int symbol = 0;
    while (next(symbol, bits) && symbol != kEndOfBlock) {
        if (symbol == kZeroRun16)
            continue;
        position = position_;
        size = symbol & 15;
        return true;
    }
    return false;
}

void CodedBlocks::expandRow(int c, int32_t row, int16_t (*blocks)[64]) const
{
    AcSymbolReader reader(acSymbols(c, row));
    for (int32_t column = 0; column < blocksAcross(c); ++column) {
        int16_t* block = blocks[column];
        std::fill(block, block + 64, int16_t{0});
        block[0] = dc(c, row, column);
        int position = 0, size = 0, bits = 0;
        while (reader.nextLevel(position, size, bits)) {
            // A leading 0 bit marks a negative level.
            const int level = bits >> (size - 1) ? bits : bits - (1 << size) + 1;
            block[kZigZag[static_cast<size_t>(position)]] = static_cast<int16_t>(level);
        }
    }
}

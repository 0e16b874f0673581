// A Huffman table as a JPEG file stores it (DHT): how many codes of each
// length, and the symbols in the order the codes are given out.
#pragma once

#include "output/huffman_lengths.h"

#include <array>
#include <cstdint>
#include <vector>

struct HuffmanTable {
    std::array<uint8_t, 17> counts{}; // [length], 1 to 16
    std::vector<uint8_t> symbols;

    // The table whose codes have `lengths` (symbols of one length in
    // rising order).
    static HuffmanTable withLengths(const CodeLengths& lengths);
    CodeLengths lengths() const;
};

// Baseline JPEG's four tables: DC and AC, for luma [0] and chroma [1].
struct HuffmanTables {
    std::array<HuffmanTable, 2> dc;
    std::array<HuffmanTable, 2> ac;
};

// The example tables of the JPEG standard (Annex K), which every encoder
// writes when it does not fit tables to the picture; taken from libjpeg.
const HuffmanTables& standardHuffmanTables();

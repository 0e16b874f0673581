// Huffman code lengths fitted to symbol counts, as JPEG builds its
// optimised tables (Annex K.2: no code longer than 16 bits, and no code of
// all ones). The trellis prices its choices with them; libjpeg fits its
// own tables again to the levels finally chosen.
#pragma once

#include <array>
#include <cstdint>

using SymbolCounts = std::array<uint64_t, 256>;
// Bits of each symbol's code; 0 for symbols that were never counted.
using CodeLengths = std::array<uint8_t, 256>;

CodeLengths huffmanCodeLengths(const SymbolCounts& counts);

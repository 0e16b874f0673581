/*
 * Turns per-symbol code lengths into the DHT form (counts per length, then symbols in code order)
 * and back. It also copies libjpeg's default DC and AC tables out of a compressor made only for
 * that, once per process.
 */
#include "output/huffman_table.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

HuffmanTable HuffmanTable::withLengths(const CodeLengths& lengths)
{
    HuffmanTable table;
    // Length first, then symbol, so the symbols of one length come out rising; symbols with length
    // 0 or above 16 get no entry.
    for (int length = 1; length <= 16; ++length)
        for (int symbol = 0; symbol < 256; ++symbol)
            if (lengths[static_cast<size_t>(symbol)] == length) {
                ++table.counts[static_cast<size_t>(length)];
                table.symbols.push_back(static_cast<uint8_t>(symbol));
            }
    return table;
}

CodeLengths HuffmanTable::lengths() const
{
    CodeLengths lengths{};
    size_t next = 0;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < counts[static_cast<size_t>(length)] && next < symbols.size(); ++i)
            lengths[symbols[next++]] = static_cast<uint8_t>(length);
    return lengths;
}

namespace {

HuffmanTable fromLibjpeg(const JHUFF_TBL& libjpeg)
{
    HuffmanTable table;
    size_t total = 0;
    for (int length = 1; length <= 16; ++length) {
        table.counts[static_cast<size_t>(length)] = libjpeg.bits[length];
        total += libjpeg.bits[length];
    }
    // huffval holds every length's symbols in code order, so its first total entries are the whole
    // table.
    table.symbols.assign(libjpeg.huffval, libjpeg.huffval + total);
    return table;
}

HuffmanTables libjpegDefaults()
{
    // jpeg_set_defaults installs them; nothing else of the compressor is used.
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    // jpeg_set_defaults reads the input colour space to pick its component setup.
    compressor.in_color_space = JCS_YCbCr;
    compressor.input_components = 3;
    jpeg_set_defaults(&compressor);
    HuffmanTables tables;
    for (size_t t = 0; t < 2; ++t) {
        tables.dc[t] = fromLibjpeg(*compressor.dc_huff_tbl_ptrs[t]);
        tables.ac[t] = fromLibjpeg(*compressor.ac_huff_tbl_ptrs[t]);
    }
    jpeg_destroy_compress(&compressor);
    return tables;
}

} // namespace

const HuffmanTables& standardHuffmanTables()
{
    // A function-local static, built on the first call only.
    static const HuffmanTables tables = libjpegDefaults();
    return tables;
}

/*
 * Turns the coded blocks into a whole baseline JPEG. writeHeaders writes everything up to the
 * scan, then writeBaseline visits every block in scan order: it codes each DC as its difference
 * from the same component's previous DC and replays each block's stored AC symbols. Last it pads
 * the final byte and closes the file. countDcSymbols walks the same order with the same
 * prediction, so its counts match the DC symbols later written. Luma always uses table 0 and every
 * chroma component uses table 1.
 */
#include "output/baseline_writer.h"

#include "output/block_symbols.h"
#include "output/jpeg_markers.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The codes of a table (Annex C), by symbol.
struct HuffmanCodes {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// Canonical codes: within one length, codes count up in symbol order, and each longer length
// shifts the next code left by one. For example, two symbols of length 2 and one of length 3 get
// 00, 01 and then 100. The check on `next` stops reading if the counts claim more symbols than the
// list holds. A symbol absent from the table keeps length 0, and put then writes nothing for it.
HuffmanCodes codesOf(const HuffmanTable& table)
{
    HuffmanCodes codes;
    unsigned code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.counts[static_cast<size_t>(length)] && next < table.symbols.size(); ++i) {
            const uint8_t symbol = table.symbols[next++];
            codes.code[symbol] = static_cast<uint16_t>(code++);
            codes.length[symbol] = static_cast<uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

// The entropy-coded segment: bits gathered from the top of a 64-bit word,
// written out a byte at a time with a zero byte stuffed after every 0xFF.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Between calls fewer than 8 bits are held, so a count of up to 16 always fits in the 64-bit
    // word; the bits are masked to `count` and placed just below those already held.
    void put(unsigned bits, int count)
    {
        if (count == 0)
            return;
        buffer_ |= static_cast<uint64_t>(bits & ((1u << count) - 1)) << (64 - used_ - count);
        used_ += count;
        while (used_ >= 8) {
            const uint8_t byte = static_cast<uint8_t>(buffer_ >> 56);
            out_.push_back(byte);
            // A zero after 0xFF keeps a decoder from reading the byte as the start of a marker.
            if (byte == 0xFF)
                out_.push_back(0);
            buffer_ <<= 8;
            used_ -= 8;
        }
    }
    // The last byte filled with ones.
    void flush()
    {
        // For example, with 3 bits held, put(0x7F, 5) adds 11111 and completes the byte.
        if (used_ > 0)
            put(0x7F, 8 - used_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int used_ = 0;
};

// The category depends only on the magnitude; the sign is carried by the extra bits written after
// it.
int dcCategory(int difference)
{
    return sizeCategory(std::abs(difference));
}

void writeHeaders(std::vector<uint8_t>& out, const BaselineFrame& frame, int components,
                  const HuffmanTables& tables, const std::vector<uint8_t>* iccProfile)
{
    out.insert(out.end(), {0xFF, 0xD8});
    // JFIF 1.01, no units, square pixels, no thumbnail: what libjpeg writes.
    putMarker(out, 0xE0, 16);
    // The segment length of 16 covers its own 2 bytes plus these 14.
    out.insert(out.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

    if (iccProfile != nullptr && !iccProfile->empty()) {
        // 65519 is the most a segment holds after its 2-byte length and the 14 bytes of tag,
        // sequence number and chunk count. A 70000-byte profile, for example, goes out as chunks
        // of 65519 and 4481 bytes, numbered 1 and 2 of 2.
        constexpr size_t kChunk = 65519;
        const size_t chunks = (iccProfile->size() + kChunk - 1) / kChunk;
        for (size_t i = 0; i < chunks; ++i) {
            const size_t begin = i * kChunk;
            const size_t size = std::min(kChunk, iccProfile->size() - begin);
            putMarker(out, 0xE2, static_cast<uint32_t>(2 + 14 + size));
            const char tag[] = "ICC_PROFILE";
            out.insert(out.end(), tag, tag + sizeof tag);
            out.push_back(static_cast<uint8_t>(i + 1));
            out.push_back(static_cast<uint8_t>(chunks));
            out.insert(out.end(), iccProfile->begin() + static_cast<ptrdiff_t>(begin),
                       iccProfile->begin() + static_cast<ptrdiff_t>(begin + size));
        }
    }

    // Gray needs one quantisation table and one DC/AC pair; colour adds a second of each for
    // chroma.
    const int tableCount = components == 1 ? 1 : 2;
    for (int t = 0; t < tableCount; ++t) {
        // Length 67 is 2 + 1 + 64: 8-bit steps, written in zigzag order.
        putMarker(out, 0xDB, 67);
        out.push_back(static_cast<uint8_t>(t));
        for (int i = 0; i < 64; ++i)
            out.push_back(static_cast<uint8_t>(frame.steps[static_cast<size_t>(t)][kZigZag[static_cast<size_t>(i)]]));
    }

    // Baseline frame, 8-bit samples. Only colour luma carries the sampling factors; gray and
    // chroma use 1 x 1.
    putMarker(out, 0xC0, static_cast<uint32_t>(2 + 6 + 3 * static_cast<size_t>(components)));
    out.push_back(8);
    putWord(out, static_cast<uint32_t>(frame.height));
    putWord(out, static_cast<uint32_t>(frame.width));
    out.push_back(static_cast<uint8_t>(components));
    for (int c = 0; c < components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        const bool luma = c == 0 && components > 1;
        out.push_back(static_cast<uint8_t>(luma ? frame.luma.across << 4 | frame.luma.down : 0x11));
        out.push_back(static_cast<uint8_t>(c == 0 ? 0 : 1));
    }

    for (int t = 0; t < tableCount; ++t)
        for (const bool ac : {false, true}) {
            const HuffmanTable& table = ac ? tables.ac[static_cast<size_t>(t)] : tables.dc[static_cast<size_t>(t)];
            putMarker(out, 0xC4, static_cast<uint32_t>(2 + 17 + table.symbols.size()));
            out.push_back(static_cast<uint8_t>((ac ? 0x10 : 0) | t));
            // Index 0 of counts is unused, so only the counts for lengths 1 to 16 are written.
            out.insert(out.end(), table.counts.begin() + 1, table.counts.end());
            out.insert(out.end(), table.symbols.begin(), table.symbols.end());
        }

    putMarker(out, 0xDA, static_cast<uint32_t>(2 + 4 + 2 * static_cast<size_t>(components)));
    out.push_back(static_cast<uint8_t>(components));
    for (int c = 0; c < components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        out.push_back(static_cast<uint8_t>(c == 0 ? 0x00 : 0x11));
    }
    // Spectral range 0 to 63 with no successive approximation: one scan codes every coefficient.
    out.insert(out.end(), {0, 63, 0});
}

} // namespace

// Padding blocks repeat the previous DC, so they add a category-0 symbol, exactly as writeBaseline
// codes them.
void countDcSymbols(const CodedBlocks& blocks, SamplingFactors luma, std::array<SymbolCounts, 2>& dc)
{
    int previous[3] = {0, 0, 0};
    forEachBlockInScanOrder(blocks, luma, [&](int c, int32_t row, int32_t column, bool real) {
        const int level = real ? blocks.dc(c, row, column) : previous[c];
        ++dc[c == 0 ? 0 : 1][static_cast<size_t>(dcCategory(level - previous[c]))];
        previous[c] = level;
    });
}

std::vector<uint8_t> writeBaseline(const BaselineFrame& frame, const CodedBlocks& blocks,
                                   const HuffmanTables& tables, const std::vector<uint8_t>* iccProfile)
{
    std::vector<uint8_t> out;
    const int components = blocks.components();
    writeHeaders(out, frame, components, tables, iccProfile);

    // Both tables are built even for gray, whose blocks only use table 0.
    const std::array<HuffmanCodes, 2> dcCodes = {codesOf(tables.dc[0]), codesOf(tables.dc[1])};
    const std::array<HuffmanCodes, 2> acCodes = {codesOf(tables.ac[0]), codesOf(tables.ac[1])};
    BitWriter bits(out);
    // With no restart intervals, each component's DC prediction starts at zero once, at the start
    // of the scan.
    int previous[3] = {0, 0, 0};
    // Each row's symbols are read on from where its last block ended; the
    // rows of an MCU row are visited in turns.
    std::vector<std::vector<AcSymbolReader>> readers(static_cast<size_t>(components));
    for (int c = 0; c < components; ++c)
        for (int32_t row = 0; row < blocks.blocksDown(c); ++row)
            readers[static_cast<size_t>(c)].emplace_back(blocks.acSymbols(c, row));

    forEachBlockInScanOrder(blocks, frame.luma, [&](int c, int32_t row, int32_t column, bool real) {
        const size_t table = c == 0 ? 0 : 1;
        const HuffmanCodes& dc = dcCodes[table];
        const HuffmanCodes& ac = acCodes[table];
        const int level = real ? blocks.dc(c, row, column) : previous[c];
        const int difference = level - previous[c];
        previous[c] = level;
        const int category = dcCategory(difference);
        bits.put(dc.code[static_cast<size_t>(category)], dc.length[static_cast<size_t>(category)]);
        // A negative difference is written as difference - 1 in `category` bits. For example, -5
        // has category 3, and -6 gives low bits 010.
        bits.put(static_cast<unsigned>(difference < 0 ? difference - 1 : difference), category);
        // A padding block has no AC symbols, so an end-of-block follows its DC.
        if (!real) {
            bits.put(ac.code[kEndOfBlock], ac.length[kEndOfBlock]);
            return;
        }
        AcSymbolReader& reader = readers[static_cast<size_t>(c)][static_cast<size_t>(row)];
        int symbol = 0, extra = 0;
        while (reader.next(symbol, extra)) {
            bits.put(ac.code[static_cast<size_t>(symbol)], ac.length[static_cast<size_t>(symbol)]);
            if (symbol == kEndOfBlock)
                break;
            // The low four bits of a symbol give the count of extra bits; for the 16-zero run that
            // count is 0, so nothing follows it.
            bits.put(static_cast<unsigned>(extra), symbol & 15);
        }
    });
    bits.flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

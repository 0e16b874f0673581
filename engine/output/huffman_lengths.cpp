#include "output/huffman_lengths.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

// Lengths can reach this before they are limited to 16.
constexpr int kLongestUnlimited = 32;

} // namespace

CodeLengths huffmanCodeLengths(const SymbolCounts& counts)
{
    // Symbol 256 is reserved with the least count, so that no real symbol
    // gets the code of all ones.
    std::array<uint64_t, 257> frequency{};
    std::array<int, 257> codeSize{};
    std::array<int, 257> others{};
    for (size_t i = 0; i < 256; ++i)
        frequency[i] = counts[i];
    frequency[256] = 1;
    others.fill(-1);

    // Joins the two least frequent trees until one is left (ties go to the
    // larger symbol, as in the standard's procedure).
    for (;;) {
        int least = -1, next = -1;
        uint64_t leastCount = std::numeric_limits<uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (frequency[i] != 0 && frequency[i] <= leastCount) {
                leastCount = frequency[i];
                least = i;
            }
        uint64_t nextCount = std::numeric_limits<uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (frequency[i] != 0 && frequency[i] <= nextCount &&
                i != least) {
                nextCount = frequency[i];
                next = i;
            }
        if (next < 0)
            break;
        frequency[least] += frequency[next];
        frequency[next] = 0;
        for (int i = least;; i = others[i]) {
            ++codeSize[i];
            if (others[i] < 0) {
                others[i] = next;
                break;
            }
        }
        for (int i = next; i >= 0; i = others[i])
            ++codeSize[i];
    }

    std::array<int, kLongestUnlimited + 1> bits{};
    for (int size : codeSize)
        if (size > 0)
            ++bits[std::min(size, kLongestUnlimited)];
    // Moves codes longer than 16 bits up the tree (Annex K, figure K.3).
    for (int i = kLongestUnlimited; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            ++bits[i - 1];
            bits[j + 1] += 2;
            --bits[j];
        }
    // The reserved symbol has the longest code: drop it.
    int longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    if (longest > 0)
        --bits[longest];

    // Shorter codes go to the symbols the tree put higher.
    CodeLengths lengths{};
    int length = 1;
    for (int size = 1; size <= kLongestUnlimited; ++size)
        for (size_t symbol = 0; symbol < 256; ++symbol) {
            if (codeSize[symbol] != size)
                continue;
            while (length <= 16 && bits[length] == 0)
                ++length;
            if (length > 16)
                return lengths;
            lengths[symbol] = static_cast<uint8_t>(length);
            --bits[length];
        }
    return lengths;
}

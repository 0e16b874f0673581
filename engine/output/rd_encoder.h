// The encoder that chooses what to store by rate and distortion: chroma
// subsampling per picture, perceptual quantisation tables, and for every
// block the levels that cost the fewest bits for the error they leave
// (trellis quantisation), written as an ordinary baseline JPEG (or a
// progressive one when asked) that every decoder opens.
//
// It codes the rows as they come, band by band on worker threads, while
// the reader may still be decoding further down, and keeps of the picture
// only its quantised blocks, as symbols, until the file is written. Until
// it knows whether chroma is to be halved, it keeps the chroma rows too.
#pragma once

#include "output/chroma_subsampling.h"
#include "output/ycc_planes.h"
#include "velmora/vocabulary.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

struct RdSettings {
    int quality = kDefaultQuality; // 1 to 100
    Subsampling subsampling = Subsampling::automatic;
    bool progressive = false;
    // Huffman tables fitted to the picture; otherwise the standard tables,
    // which the trellis then prices its choices with.
    bool optimise = true;
    // Written into the output when given and not empty.
    const std::vector<uint8_t>* iccProfile = nullptr;
    // Threads the bands are shared among; the bytes never depend on it.
    int threads = 2;
    // The source kept its chroma at half size (a 4:2:0 JPEG): automatic
    // halves it again without looking, since there is no more to keep.
    bool sourceChromaHalved = false;
    // When set, read between bands: once true, the encode stops and fails.
    const std::atomic<bool>* cancel = nullptr;
};

struct RdOutput {
    std::vector<uint8_t> bytes;
    SubsamplingChoice subsampling; // the one used, and why
};

// None when a row could not be read, the encode was cancelled or the
// picture is empty; std::bad_alloc when the memory could not be had.
std::optional<RdOutput> encodeRd(YccRows& rows, const RdSettings& settings);
std::optional<RdOutput> encodeRd(const YccPlanes& planes, const RdSettings& settings);

// The encoder that chooses what to store by rate and distortion: chroma
// subsampling per picture, perceptual quantisation tables, and for every
// block the levels that cost the fewest bits for the error they leave
// (trellis quantisation), written as an ordinary baseline JPEG (or a
// progressive one when asked) that every decoder opens.
#pragma once

#include "output/chroma_subsampling.h"
#include "output/ycc_planes.h"

#include <cstdint>
#include <optional>
#include <vector>

struct RdSettings {
    int quality = 70; // 1 to 100
    Subsampling subsampling = Subsampling::automatic;
    bool progressive = false;
    // Written into the output when given and not empty.
    const std::vector<uint8_t>* iccProfile = nullptr;
    // Threads the blocks are shared among; the bytes never depend on it.
    int threads = 2;
};

struct RdOutput {
    std::vector<uint8_t> bytes;
    Subsampling subsampling = Subsampling::none; // the one used
};

// None when libjpeg failed (out of memory) or the planes are empty.
std::optional<RdOutput> encodeRd(const YccPlanes& planes, const RdSettings& settings);

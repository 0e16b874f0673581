// The quantisation tables of the rate-distortion encoder.
#pragma once

#include <array>
#include <cstdint>

// One table of steps in natural (row-major) order, 1 to 255 (baseline).
using QuantTable = std::array<uint16_t, 64>;

// Y, Cb and Cr, for quality 1 to 100.
std::array<QuantTable, 3> perceptualTables(int quality);

// Less ringing around saturated edges (black text on white, line art).
//
// Decoders clamp every sample to 0..255, so a pixel at 255 is equally well
// coded as anything above it (and one at 0 as anything below). A hard step
// from a mid level to a flat 255 needs many high-frequency coefficients,
// and when they are quantised the step rings, visibly, on the bright side.
// Continuing the step smoothly past 255, as a bump, gives a softer waveform
// whose ringing lands above 255, where the clamp removes it.
#pragma once

#include "output/sample_kernels.h"

// 255 and 0, centred on zero.
inline constexpr float kWhite = 127.f;
inline constexpr float kBlack = -128.f;

// `samples` (an 8 x 8 luma block, centred on zero) with saturated runs
// raised past 255 (or lowered past 0) by at most a little more than the DC
// step, in blocks where some but not all samples are saturated.
void deringSaturatedEdges(float samples[64], int dcStep);

// Whether any sample of the block is saturated, so that deringing has
// something to do: the test most blocks end at, vectorised.
VELMORA_KERNEL
bool hasSaturatedSamples(const float samples[64])
{
    bool saturated = false;
    for (int i = 0; i < 64; ++i)
        saturated |= (samples[i] >= kWhite) | (samples[i] <= kBlack);
    return saturated;
}

// Row progress reports shared by every reader and by the JPEG writer.
#pragma once

#include <cstdint>

// (phase, percent, row, reserved): row is the index of the row just finished,
// percent its share of the picture, reserved always 0.
using ProgressCallback = void (*)(int32_t phase, int32_t percent, int32_t row, int32_t reserved);

enum ProgressPhase : int32_t {
    kProgressEncoding = 0,
    kProgressDecoding = 1,
};

// Calls `callback` with percent = (row + 1) / height * 100 in double precision,
// truncated. Does nothing without a callback or without a positive height.
void reportRowProgress(ProgressCallback callback, int32_t phase, int32_t row, int32_t height);

/*
 * Divides the processor's cores evenly among conversions that run together.
 */
#include "core_share.h"

#include <algorithm>
#include <thread>

unsigned processorCores()
{
    return std::max(std::thread::hardware_concurrency(), 1u);
}

int encoderThreadsEach(size_t filesAtOnce)
{
    const size_t cores = processorCores();
    // With 8 cores and 3 files, 8/3 gives 2 threads each.
    return static_cast<int>(cores / std::clamp<size_t>(filesAtOnce, 1, cores));
}

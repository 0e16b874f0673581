// How the processor's cores are shared among conversions running at once.
#pragma once

#include <cstddef>

// The processor's cores, at least one.
unsigned processorCores();

// The default encoder's threads for each of `filesAtOnce` conversions
// running together: one file has every core, a batch as wide as the
// machine one each.
int encoderThreadsEach(size_t filesAtOnce);

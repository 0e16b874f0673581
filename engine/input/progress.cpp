/*
 * Turns a finished row into a percentage: row 49 of 200 gives 50/200, so 25.
 */
#include "input/progress.h"

void reportRowProgress(ProgressCallback callback, int32_t phase, int32_t row, int32_t height)
{
    if (callback == nullptr || height <= 0)
        return;
    const double share = (static_cast<double>(row) + 1.0) / static_cast<double>(height);
    callback(phase, static_cast<int32_t>(share * 100.0), row, 0);
}

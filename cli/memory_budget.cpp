#include "memory_budget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// The encoder, the library state of the readers and the output JPEG of an
// ordinary photograph.
constexpr uint64_t kWorkingSet = uint64_t{64} << 20;
// The decoded picture; the default encoder also holds the chroma it keeps
// until it has chosen the subsampling (2 bytes a pixel) and its quantised
// blocks as symbols (well under 1 byte a pixel for a photograph; the
// target-size search holds the picture's YCbCr planes instead, 3 bytes).
constexpr uint64_t kBytesPerPixel = 3;
constexpr uint64_t kEncoderBytesPerPixel = 3;

} // namespace

void MemoryBudget::admit(uint64_t bytes)
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return inUse_ == 0 || bytes <= budget_ - std::min(inUse_, budget_); });
    inUse_ += bytes;
}

void MemoryBudget::release(uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        inUse_ -= bytes;
    }
    released_.notify_all();
}

uint64_t batchMemoryBudget(const std::string& meminfoPath)
{
    std::ifstream meminfo(meminfoPath);
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        uint64_t kibibytes = 0;
        if (fields >> name >> kibibytes && name == "MemAvailable:")
            return kibibytes * 1024 / 2;
    }
    return std::numeric_limits<uint64_t>::max();
}

uint64_t conversionMemory(const std::string& input, const ConversionRequest& settings)
{
    const auto size = declaredSize(input);
    if (!size)
        return kWorkingSet;
    const uint64_t pixels = uint64_t{size->width} * size->height;
    if (settings.pixelLimit != 0 && pixels > settings.pixelLimit)
        return kWorkingSet;
    // Far beyond any machine's memory; kept from overflowing a sum.
    constexpr uint64_t kHugePicture = uint64_t{1} << 50;
    const uint64_t perPixel = kBytesPerPixel + (settings.fast ? 0 : kEncoderBytesPerPixel);
    return std::min(pixels, kHugePicture) * perPixel + kWorkingSet;
}

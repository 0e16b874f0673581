/*
 * admit blocks on released_ until the bytes fit beside inUse_, and release subtracts them and
 * wakes every waiter to retest. batchMemoryBudget reads the budget from a meminfo file.
 */
#include "memory_budget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

void MemoryBudget::admit(uint64_t bytes)
{
    std::unique_lock lock(mutex_);
    // std::min stops the subtraction from wrapping when a lone oversized admission has left inUse_
    // above budget_.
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

// How much memory the conversions of a batch may take together: a
// conversion starts only once its estimated share fits beside those already
// running, so that many jobs on a small machine wait instead of swapping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t bytes) : budget_(bytes) {}

    // Waits until `bytes` more fit in the budget. With nothing else admitted
    // a conversion is admitted whatever its size, so that every file runs,
    // one at a time if it must.
    void admit(uint64_t bytes);
    void release(uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    const uint64_t budget_;
    uint64_t inUse_ = 0;
};

// The budget while `bytes` of it are admitted.
class BudgetShare {
public:
    BudgetShare(MemoryBudget& budget, uint64_t bytes) : budget_(budget), bytes_(bytes)
    {
        budget_.admit(bytes_);
    }
    ~BudgetShare() { budget_.release(bytes_); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    MemoryBudget& budget_;
    const uint64_t bytes_;
};

// Half of the memory the system reports available (MemAvailable in
// `meminfoPath`); no limit when it does not say.
uint64_t batchMemoryBudget(const std::string& meminfoPath = "/proc/meminfo");

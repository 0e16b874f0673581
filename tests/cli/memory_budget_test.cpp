// The memory budget of a batch: what the machine offers, and conversions
// waiting for each other.
#include "memory_budget.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

TEST(MemoryBudgetTest, AConversionWaitsUntilItFitsBesideThoseRunning)
{
    MemoryBudget budget(100);
    budget.admit(60);
    budget.admit(40); // fits beside: returns at once
    std::atomic<bool> admitted{false};
    std::jthread waiting([&] {
        budget.admit(30);
        admitted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(admitted) << "admitted beyond the budget";
    budget.release(40);
    waiting.join();
    EXPECT_TRUE(admitted);
    budget.release(30);
    budget.release(60);
    // Alone, one larger than the whole budget still runs.
    budget.admit(1000);
    budget.release(1000);
}

TEST_F(TempFolderTest, TheBudgetIsHalfOfTheAvailableMemory)
{
    const std::string meminfo = temp_.file("meminfo");
    std::ofstream(meminfo) << "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                              "MemAvailable:     2048000 kB\nBuffers:           1000 kB\n";
    EXPECT_EQ(batchMemoryBudget(meminfo), uint64_t{1024000} * 1024);
    EXPECT_EQ(batchMemoryBudget(temp_.file("missing")), UINT64_MAX) << "no figure: no limit";
}

} // namespace

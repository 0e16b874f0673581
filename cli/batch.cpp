#include "batch.h"

#include "interrupt_watch.h"
#include "memory_budget.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

unsigned cores()
{
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Conversions use a core each; threads beyond two a core only wait for one
// and hold memory while they do.
unsigned jobLimit()
{
    return 2 * cores();
}

} // namespace

size_t convertAll(const std::vector<PlannedFile>& files, const FileRules& rules, unsigned jobs,
                  BatchReport& report)
{
    const size_t workers = std::min<size_t>(std::min(std::max(jobs, 1u), jobLimit()), files.size());
    // The cores are shared among the files converted at once: one file has
    // them all, a batch as wide as the machine one each.
    FileRules shared = rules;
    shared.settings.threads = static_cast<int>(std::max<size_t>(1, cores() / std::max<size_t>(workers, 1)));
    std::atomic<size_t> next{0};
    std::atomic<size_t> handled{0};
    MemoryBudget memory(batchMemoryBudget());
    auto work = [&] {
        while (interruptSignal() == 0) {
            const size_t index = next++;
            if (index >= files.size())
                return;
            const PlannedFile& file = files[index];
            ConversionRequest probed = shared.settings;
            probed.sourcePath = file.source.path;
            const SourceProbe probe = file.refusal.empty() ? probeSource(probed) : SourceProbe{};
            const BudgetShare share(memory, probe.memoryNeeded);
            // The wait for memory may have outlasted the run.
            if (interruptSignal() != 0)
                return;
            report.started(file.source.path);
            report.finished(index, convertFile(file, shared, probe));
            ++handled;
        }
    };
    std::vector<std::jthread> threads;
    for (size_t worker = 1; worker < workers; ++worker)
        threads.emplace_back(work);
    work();
    threads.clear(); // joins
    return files.size() - handled;
}

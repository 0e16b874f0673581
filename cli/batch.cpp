/*
 * Converts the planned files on a pool made of the calling thread plus extra jthreads, each taking
 * the next index from a shared atomic counter until the list runs out or an interrupt is seen.
 * Before converting, a worker probes the file's memory need and holds a BudgetShare of that much
 * from one shared MemoryBudget, then passes the outcome to the report by index.
 */
#include "batch.h"

#include "core_share.h"
#include "interrupt_watch.h"
#include "memory_budget.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Conversions use a core each; threads beyond two a core only wait for one
// and hold memory while they do.
unsigned jobLimit()
{
    return 2 * processorCores();
}

} // namespace

size_t convertAll(const std::vector<PlannedFile>& files, const FileRules& rules, unsigned jobs,
                  BatchReport& report)
{
    // At least one worker, at most jobLimit(), and never more than there are files: -j 8 on 2
    // cores (limit 4) with 10 files gives 4.
    const size_t workers = std::min<size_t>(std::min(std::max(jobs, 1u), jobLimit()), files.size());
    FileRules shared = rules;
    shared.settings.threads = encoderThreadsEach(workers);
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

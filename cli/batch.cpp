#include "batch.h"

#include "interrupt_watch.h"

#include <algorithm>
#include <atomic>
#include <thread>

size_t convertAll(const std::vector<PlannedFile>& files, const FileRules& rules, unsigned jobs,
                  BatchReport& report)
{
    std::atomic<size_t> next{0};
    std::atomic<size_t> handled{0};
    auto work = [&] {
        while (interruptSignal() == 0) {
            const size_t index = next++;
            if (index >= files.size())
                return;
            report.started(files[index].source.path);
            report.finished(index, convertFile(files[index], rules));
            ++handled;
        }
    };
    const size_t workers = std::min<size_t>(std::max(jobs, 1u), files.size());
    std::vector<std::jthread> threads;
    for (size_t worker = 1; worker < workers; ++worker)
        threads.emplace_back(work);
    work();
    threads.clear(); // joins
    return files.size() - handled;
}

#include "batch.h"

#include "velmora/convert.h"
#include "interrupt_watch.h"
#include "memory_budget.h"
#include "pending_output.h"
#include "result_words.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// What the report line adds about a converted file besides its sizes.
std::vector<std::string> notesOn(const ConversionReport& converted, const ConversionRequest& settings)
{
    std::vector<std::string> notes;
    if (converted.widthOut != converted.widthIn || converted.heightOut != converted.heightIn)
        notes.push_back(std::to_string(converted.widthIn) + "×" + std::to_string(converted.heightIn) +
                        " → " + std::to_string(converted.widthOut) + "×" +
                        std::to_string(converted.heightOut));
    if (settings.targetBytes != 0)
        notes.push_back("quality " + std::to_string(converted.qualityUsed));
    if (converted.pages > 1)
        notes.push_back("page 1 of " + std::to_string(converted.pages));
    return notes;
}

void convertOne(const PlannedFile& file, const ConversionRequest& settings, BatchReport& report)
{
    if (!file.refusal.empty()) {
        report.failed(file.input, file.refusal);
        return;
    }
    report.started(file.input);
    // Taken now: an input recompressed in place is gone once the output is.
    std::error_code ignored;
    const uintmax_t inputBytes = fs::file_size(file.input, ignored);
    PendingOutput output(file.output);
    std::string error;
    if (!output.create(error)) {
        report.failed(file.input, error);
        return;
    }
    ConversionRequest request = settings;
    request.sourcePath = file.input;
    request.destinationDescriptor = output.descriptor();
    const ConversionReport converted = convertImage(request);
    if (converted.result != kConverted) {
        report.failed(file.input, describeFailure(converted, file.output, settings.salvage));
        return;
    }
    if (!output.commit(file.replaceExisting, error)) {
        report.failed(file.input, error);
        return;
    }
    report.converted(file.input, file.output, inputBytes, fs::file_size(file.output, ignored),
                     notesOn(converted, settings), converted.warnings);
}

// Conversions use a core each; threads beyond two a core only wait for one
// and hold memory while they do.
unsigned jobLimit()
{
    return 2 * std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

size_t convertAll(const std::vector<PlannedFile>& files, const ConversionRequest& settings,
                  unsigned jobs, BatchReport& report)
{
    std::atomic<size_t> next{0};
    std::atomic<size_t> handled{0};
    MemoryBudget memory(batchMemoryBudget());
    auto work = [&] {
        while (interruptSignal() == 0) {
            const size_t index = next++;
            if (index >= files.size())
                return;
            const PlannedFile& file = files[index];
            const BudgetShare share(
                memory, file.refusal.empty() ? conversionMemory(file.input, settings) : 0);
            // The wait for memory may have outlasted the run.
            if (interruptSignal() != 0)
                return;
            convertOne(file, settings, report);
            ++handled;
        }
    };
    const size_t workers = std::min<size_t>(std::min(std::max(jobs, 1u), jobLimit()), files.size());
    std::vector<std::jthread> threads;
    for (size_t worker = 1; worker < workers; ++worker)
        threads.emplace_back(work);
    work();
    threads.clear(); // joins
    return files.size() - handled;
}

/*
 * Runs a batch on a supervisor thread that shares the files among worker threads. Each worker
 * takes the next index, probes the file, waits for memory from a budget shared by the run,
 * converts the file and posts a row back to the GUI thread. measure writes each result to an
 * unnamed file only to learn its size, while save converts the planned files by the file rules. A
 * generation counter drops the rows and the finished signal of a run that a later start replaced.
 * The shared cancelled_ flag stops both new files and the conversions already under way.
 */
#include "batch_conversion.h"

#include "core_share.h"
#include "failure_words.h"
#include "memory_budget.h"
#include "velmora/file_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    // Folders and missing paths count as 0 bytes, which the list shows as an empty size.
    return info.isFile() ? info.size() : 0;
}

// One source converted into an unnamed file in the temporary folder, which
// is gone once closed: only the size of the result is wanted.
std::optional<BatchRow> measureOne(const QString& source, ConversionRequest request)
{
    BatchRow row;
    row.sourceBytes = fileLength(source);
    // O_TMPFILE opens a file with no name in the folder. If that fails, the row reports the work
    // folder as unusable instead of converting.
    const int descriptor = ::open(FileUtil::temporaryFolder().c_str(),
                                  O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    ConversionReport report;
    if (descriptor < 0) {
        report.result = kWriteFailed;
        report.cause = FailureCause::workFolderUnusable;
    } else {
        request.sourcePath = QFile::encodeName(source).toStdString();
        request.destinationDescriptor = descriptor;
        report = convertImage(request);
        ::close(descriptor);
    }
    // A cancelled file yields no row, and the worker reads that as the end of its share of the
    // run.
    if (report.cause == FailureCause::cancelled)
        return std::nullopt;
    if (report.result == kConverted) {
        row.resultBytes = qint64(report.bytesWritten);
        row.salvaged = report.salvaged;
    } else {
        row.cause = failureWords(report).trimmed();
    }
    return row;
}

std::optional<BatchRow> saveOne(const PlannedFile& file, const FileRules& rules, const SourceProbe& probe)
{
    BatchRow row;
    const QString source = QFile::decodeName(QByteArray::fromStdString(file.source.path));
    row.sourceBytes = fileLength(source);
    // A refused file is reported at once and is never probed or converted; its row still shows the
    // source size.
    if (!file.refusal.empty()) {
        // The plan's words are the command line's; an output that is there
        // already, the usual case, is said in the window's.
        const QString output = QFile::decodeName(QByteArray::fromStdString(file.output));
        row.cause = QFileInfo::exists(output)
                        ? QCoreApplication::translate("BatchConversion", "“%1”已存在，没有替换")
                              .arg(output)
                        : QString::fromStdString(file.refusal);
        return row;
    }
    const FileOutcome outcome = convertFile(file, rules, probe);
    if (outcome.engine.cause == FailureCause::cancelled)
        return std::nullopt;
    if (outcome.kind == FileOutcome::Kind::converted || outcome.kind == FileOutcome::Kind::kept) {
        row.resultBytes = qint64(outcome.outputBytes);
        row.salvaged = outcome.engine.salvaged;
        row.savedPath = QFile::decodeName(QByteArray::fromStdString(outcome.output));
    } else if (outcome.engine.result != kConverted) {
        row.cause = failureWords(outcome.engine).trimmed();
    } else {
        row.cause = QString::fromStdString(outcome.cause);
    }
    return row;
}

} // namespace

BatchConversion::BatchConversion(QObject* parent) : QObject(parent)
{
    // Registered so that a BatchRow can travel in a queued signal.
    qRegisterMetaType<BatchRow>();
}

BatchConversion::~BatchConversion()
{
    // Joins the supervisor before the object goes, because the supervisor captures this.
    stop();
}

void BatchConversion::measure(const QStringList& sources, const ConversionRequest& settings)
{
    // The cancel flag and the thread count are fixed once for the whole run; each file only fills
    // in its source path.
    const ConversionRequest run = runSettings(settings, size_t(sources.size()));
    start(
        size_t(sources.size()),
        [sources, run](size_t index) {
            ConversionRequest request = run;
            request.sourcePath = QFile::encodeName(sources[qsizetype(index)]).toStdString();
            return probeSource(request);
        },
        [sources, run](size_t index, const SourceProbe&) {
            return measureOne(sources[qsizetype(index)], run);
        });
}

void BatchConversion::save(const std::vector<PlannedFile>& files, const FileRules& rules)
{
    FileRules run = rules;
    run.settings = runSettings(rules.settings, files.size());
    start(
        files.size(),
        [files, run](size_t index) {
            ConversionRequest request = run.settings;
            request.sourcePath = files[index].source.path;
            // A refused file skips the probe, and saveOne reports it without converting.
            return files[index].refusal.empty() ? probeSource(request) : SourceProbe{};
        },
        [files, run](size_t index, const SourceProbe& probe) { return saveOne(files[index], run, probe); });
}

ConversionRequest BatchConversion::runSettings(ConversionRequest settings, size_t count) const
{
    settings.cancel = &cancelled_;
    // The files run side by side, so the encoder threads are split by the file count.
    settings.threads = encoderThreadsEach(count);
    return settings;
}

void BatchConversion::cancel()
{
    // Workers check this between files, and the conversions under way see it through each
    // request's cancel pointer.
    cancelled_ = true;
}

void BatchConversion::stop()
{
    cancelled_ = true;
    if (supervisor_.joinable())
        supervisor_.join();
}

template <typename Deliver>
void BatchConversion::post(Deliver deliver)
{
    // Posted under the lock that the receiving side takes first, so that
    // race detectors see the hand-over that Qt's own locks hide.
    std::lock_guard lock(postMutex_);
    QMetaObject::invokeMethod(
        this,
        [this, deliver = std::move(deliver)] {
            {
                std::lock_guard posted(postMutex_);
            }
            deliver();
        },
        Qt::QueuedConnection);
}

void BatchConversion::start(size_t count, std::function<SourceProbe(size_t)> probeOf,
                            std::function<std::optional<BatchRow>(size_t, const SourceProbe&)> convertOne)
{
    // The old supervisor is joined before cancelled_ is cleared. If the flag were cleared first,
    // the old workers would carry on into the new run.
    stop();
    cancelled_ = false;
    running_ = true;
    const int generation = ++generation_;
    supervisor_ = std::thread([this, count, generation, probeOf = std::move(probeOf),
                               convertOne = std::move(convertOne)] {
        std::atomic<size_t> next{0};
        // One budget per run, shared by all of its workers.
        MemoryBudget memory(batchMemoryBudget());
        auto work = [&] {
            while (!cancelled_) {
                const size_t index = next++;
                if (index >= count)
                    return;
                const SourceProbe probe = probeOf(index);
                // Waits until the budget can hold this file's estimate, and holds that share for
                // the rest of the iteration.
                const BudgetShare share(memory, probe.memoryNeeded);
                // The wait for memory may have outlasted the run.
                if (cancelled_)
                    return;
                std::optional<BatchRow> converted = convertOne(index, probe);
                // Only a cancelled file gives no row, so this worker stops.
                if (!converted)
                    return;
                BatchRow row = std::move(*converted);
                row.index = int(index);
                post([this, generation, row = std::move(row)] {
                    // A row whose run has since been replaced by a later start is dropped here.
                    if (generation == generation_)
                        emit rowFinished(row);
                });
            }
        };
        std::vector<std::jthread> helpers;
        // The supervisor works too, so min(processorCores(), count) threads run in all; for
        // example, 8 cores and 3 files give 2 helpers.
        for (size_t helper = 1; helper < std::min<size_t>(processorCores(), count); ++helper)
            helpers.emplace_back(work);
        work();
        helpers.clear(); // joins
        // Read after every worker has joined, so it also reports a cancel that came after the last
        // file.
        const bool cancelled = cancelled_;
        post([this, generation, cancelled] {
            // A newer run owns running_ and its own finished signal.
            if (generation != generation_)
                return;
            running_ = false;
            emit finished(cancelled);
        });
    });
}

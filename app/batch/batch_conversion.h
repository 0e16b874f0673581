// Many pictures converted with one set of settings, on as many threads as
// there are cores and only while their estimated memory fits, as
// velmora-convert admits them: first measured (each result written to an
// unnamed temporary file that vanishes at once), then, when the user asks,
// saved where the command line's output plan puts them, with the command
// line's rules for dates and metadata. Results come back one row at a time
// on the GUI thread.
#pragma once

#include "file_conversion.h"
#include "output_plan.h"
#include "velmora/convert.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct BatchRow {
    int index = -1;
    qint64 sourceBytes = 0;
    // What was written; 0 when nothing was.
    qint64 resultBytes = 0;
    // Why nothing was written, in the window's words; empty when it was.
    QString cause;
    // Written, but from a damaged file as far as it decoded.
    bool salvaged = false;
    // Where a save put it; empty when measured only.
    QString savedPath;
};
Q_DECLARE_METATYPE(BatchRow)

class BatchConversion : public QObject {
    Q_OBJECT

public:
    explicit BatchConversion(QObject* parent = nullptr);
    // Starts nothing new and waits for the conversions in progress.
    ~BatchConversion() override;

    // Converts every source with `settings` (its paths left empty) to learn
    // the size of its result. A run still going is stopped first.
    void measure(const QStringList& sources, const ConversionRequest& settings);
    // Writes each planned file's result by `rules`; a planned file with a
    // refusal is reported with it and not converted.
    void save(const std::vector<PlannedFile>& files, const FileRules& rules);
    // No further file starts, and those in progress stop where they are;
    // like the files never started, they are not reported.
    void cancel();
    // GUI thread: a run was started and its `finished` is not out yet.
    bool isRunning() const { return running_; }

signals:
    void rowFinished(const BatchRow& row);
    // Every file was reported, or the run was cancelled; `cancelled` says
    // which.
    void finished(bool cancelled);

private:
    // Runs `convertOne` for indexes 0 to count - 1 on the worker threads
    // with the probe `probeOf` made of it, admitting each by the memory the
    // probe expects. A row of none was cancelled.
    void start(size_t count, std::function<SourceProbe(size_t)> probeOf,
               std::function<std::optional<BatchRow>(size_t, const SourceProbe&)> convertOne);
    // `settings` as every file of a run of `count` is converted with: the
    // run's cancel, and the cores shared among the files at once.
    ConversionRequest runSettings(ConversionRequest settings, size_t count) const;
    void stop();
    template <typename Deliver>
    void post(Deliver deliver);

    std::mutex postMutex_;
    std::atomic<bool> cancelled_{false};
    // Counts runs, so that rows of a run that was replaced are dropped.
    int generation_ = 0;
    bool running_ = false;
    std::thread supervisor_;
};

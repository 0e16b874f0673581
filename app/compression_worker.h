// Runs compression jobs on a thread of their own, one at a time and in the
// order they were triggered. Triggers that arrive while a job runs collapse
// into one waiting job: whatever it reads then is the newest state, so the
// skipped ones could only have shown something the user already replaced.
#pragma once

#include "compression_job.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class AppState;

class CompressionWorker : public QObject {
    Q_OBJECT

public:
    explicit CompressionWorker(AppState& state, QObject* parent = nullptr);
    // Drops the waiting job and waits for the running one.
    ~CompressionWorker() override;

    // GUI thread: the settings that later jobs compress with.
    void updateSettings(const JobSettings& settings);
    // GUI thread: ask for one more job.
    void trigger();
    // GUI thread, after jobFinished: the newest result not yet taken.
    std::optional<JobResult> takeResult();
    // A job is waiting or running, or its result has not been taken yet.
    bool isBusy() const;
    // Drops the waiting job and waits for the running one; no job runs after.
    void stop();

signals:
    // A result is ready for takeResult(). Emitted on the worker thread; the
    // result itself crosses under the mutex, not inside the signal.
    void jobFinished();

private:
    void runJobs();

    AppState& state_;
    JobSettingsSnapshot settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool jobWaiting_ = false;
    bool jobRunning_ = false;
    bool stopping_ = false;
    std::optional<JobResult> result_;
    std::thread thread_; // last: it starts once everything above exists
};

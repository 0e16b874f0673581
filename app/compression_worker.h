// Runs compression jobs on a thread of their own, one at a time and in the
// order they were triggered. Each trigger carries its request; triggers that
// arrive while a job runs collapse into the newest one, and the running job
// is stopped and never delivered, since the skipped ones could only have
// shown something the user already replaced. Results
// come back as values in jobFinished. The thread shares nothing with the
// window but the requests and results: the output file the last job kept,
// which the next one deletes, is its own.
//
// When idle, the thread also decodes each new source once for the preview's
// before-and-after view, after its first result is out, and again when the
// preview changed size.
#pragma once

#include "compression_job.h"
#include "picture_preview.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class CompressionWorker : public QObject {
    Q_OBJECT

public:
    explicit CompressionWorker(QObject* parent = nullptr);
    // Drops the waiting job and waits for the running one.
    ~CompressionWorker() override;

    // GUI thread: ask for one more job with this request.
    void trigger(const JobRequest& request);
    // GUI thread: decode the request's source again for the request's
    // preview area (the box changed size), after any job waiting.
    void refreshSourcePreview(const JobRequest& request);
    // Work is waiting or running, or a result has not been handed out yet.
    bool isBusy() const;
    // Drops the waiting work and waits for the running one; nothing runs
    // after. Answers the output file the last job kept, which stays (empty
    // when it kept none), or nothing when no job ran.
    std::optional<QString> stop();
    // How far the running job is, 0 to 100, as the engine reports it; -1
    // between jobs. Read by the window on a timer rather than posted to it:
    // a report a percent would flood its event queue for nothing.
    int progress() const { return progress_.load(std::memory_order_relaxed); }

signals:
    // Both are emitted on the thread the worker belongs to (the GUI thread).
    void jobFinished(const JobResult& result);
    void sourcePreviewReady(const SourcePreview& preview);

private:
    void runJobs();
    // Hands `emitSignal` to the worker's own thread and counts it until it ran.
    template <typename Emit>
    void deliver(Emit emitSignal);
    // After a job: queue a source preview unless this very file has one.
    void noteSource(const JobRequest& request);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<JobRequest> waiting_;
    // The source still to be decoded for the before-and-after view, and the
    // file (path, length, time) and preview size decoded last.
    std::optional<JobRequest> previewWaiting_;
    QString previewedFile_;
    // Only the worker's thread touches it until the thread has ended.
    std::optional<QString> keptOutput_;
    bool running_ = false;
    // A job (not a source preview) is running, and a newer request asked it
    // to stop.
    bool jobRunning_ = false;
    std::atomic<bool> superseded_{false};
    int undelivered_ = 0;
    bool stopping_ = false;
    std::atomic<int> progress_{-1};
    std::thread thread_; // last: it starts once everything above exists
};

#include "compression_worker.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Names the file's content as well as its path, so that a picture saved
// again under the same name is decoded again, and the size it is decoded
// for, so that a box of another size gets pixels of its own.
QString previewIdentity(const JobRequest& request)
{
    const QFileInfo info(request.sourcePath);
    return request.sourcePath + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n')
           + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n')
           + QString::number(request.previewArea.width()) + QLatin1Char('x')
           + QString::number(request.previewArea.height());
}

} // namespace

CompressionWorker::CompressionWorker(QObject* parent)
    : QObject(parent), thread_(&CompressionWorker::runJobs, this)
{
    qRegisterMetaType<JobResult>();
    qRegisterMetaType<SourcePreview>();
}

CompressionWorker::~CompressionWorker()
{
    stop();
}

void CompressionWorker::trigger(const JobRequest& request)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        waiting_ = request;
        if (jobRunning_)
            superseded_ = true;
    }
    wake_.notify_one();
}

void CompressionWorker::refreshSourcePreview(const JobRequest& request)
{
    if (request.sourcePath.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        previewWaiting_ = request;
    }
    wake_.notify_one();
}

bool CompressionWorker::isBusy() const
{
    std::lock_guard lock(mutex_);
    return waiting_ || previewWaiting_ || running_ || undelivered_ > 0;
}

std::optional<QString> CompressionWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.reset();
        previewWaiting_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    return keptOutput_;
}

namespace {

// Held while a delivery is posted, and taken by the receiving side before
// it reads anything the delivery carries, its own worker included: Qt's own
// hand-over of the event is made with locks that race detectors cannot see,
// this one they can. Shared by every worker, so that finding it reads
// nothing that was posted.
std::mutex& postingLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

template <typename Emit>
void CompressionWorker::deliver(Emit emitSignal)
{
    std::scoped_lock lock(mutex_, postingLock());
    ++undelivered_;
    // Queued to this object's thread; dropped unseen if the worker is gone
    // by then.
    QMetaObject::invokeMethod(
        this,
        [this, emitSignal = std::move(emitSignal)] {
            {
                std::lock_guard posted(postingLock());
            }
            emitSignal();
            std::lock_guard delivered(mutex_);
            --undelivered_;
        },
        Qt::QueuedConnection);
}

void CompressionWorker::noteSource(const JobRequest& request)
{
    const bool known =
        request.sourcePath.isEmpty() || previewIdentity(request) == previewedFile_;
    std::lock_guard lock(mutex_);
    if (known)
        previewWaiting_.reset();
    else
        previewWaiting_ = request;
}

void CompressionWorker::runJobs()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_ || previewWaiting_; });
        if (stopping_)
            return;
        running_ = true;
        // Jobs go first: the source preview is wanted only once someone
        // holds the button on the picture.
        if (waiting_) {
            const JobRequest request = std::move(*waiting_);
            waiting_.reset();
            jobRunning_ = true;
            superseded_ = false;
            lock.unlock();
            JobResult result = CompressionJob(
                request, keptOutput_.value_or(QString()),
                [this](int percent) { progress_.store(percent, std::memory_order_relaxed); },
                &superseded_);
            progress_.store(-1, std::memory_order_relaxed);
            keptOutput_ = result.outputPath;
            if (result.report.cause != FailureCause::cancelled) {
                deliver([this, result = std::move(result)] { emit jobFinished(result); });
                noteSource(request);
            }
            lock.lock();
            jobRunning_ = false;
            lock.unlock();
        } else {
            const JobRequest request = std::move(*previewWaiting_);
            previewWaiting_.reset();
            lock.unlock();
            previewedFile_ = previewIdentity(request);
            SourcePreview preview = makeSourcePreview(request.sourcePath, request.previewArea);
            deliver([this, preview = std::move(preview)] { emit sourcePreviewReady(preview); });
        }
        lock.lock();
        running_ = false;
    }
}

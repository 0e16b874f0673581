#include "compression_worker.h"

CompressionWorker::CompressionWorker(AppState& state, QObject* parent)
    : QObject(parent), state_(state), thread_(&CompressionWorker::runJobs, this)
{
}

CompressionWorker::~CompressionWorker()
{
    stop();
}

void CompressionWorker::updateSettings(const JobSettings& settings)
{
    settings_.store(settings);
}

void CompressionWorker::trigger()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        jobWaiting_ = true;
    }
    wake_.notify_one();
}

std::optional<JobResult> CompressionWorker::takeResult()
{
    std::lock_guard lock(mutex_);
    std::optional<JobResult> taken = std::move(result_);
    result_.reset();
    return taken;
}

bool CompressionWorker::isBusy() const
{
    std::lock_guard lock(mutex_);
    return jobWaiting_ || jobRunning_ || result_.has_value();
}

void CompressionWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobWaiting_ = false;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void CompressionWorker::runJobs()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || jobWaiting_; });
        if (stopping_)
            return;
        jobWaiting_ = false;
        jobRunning_ = true;
        lock.unlock();

        JobResult result = CompressionJob(state_, settings_);

        lock.lock();
        jobRunning_ = false;
        result_ = std::move(result);
        lock.unlock();
        emit jobFinished();
        lock.lock();
    }
}

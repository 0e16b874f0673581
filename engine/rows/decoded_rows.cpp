#include "rows/decoded_rows.h"

#include "pixel_image.h"

#include <algorithm>

namespace {

// Each release unmaps pages under the feet of the other thread, which costs
// a round of TLB shootdowns; a few large batches keep that cost down.
constexpr size_t kSmallestReleaseBatch = size_t{1} << 20;
constexpr size_t kReleasesPerPicture = 16;
// A writer that catches up with the reader sleeps until this many more rows
// are done: each wake-up costs a pair of context switches, too many to pay
// per row when the reader is the slower of the two.
constexpr int32_t kRowsPerWake = 16;

} // namespace

int DecodedRows::progressDue()
{
    if (progress_ == nullptr)
        return -1;
    // Decoding and encoding each count for half.
    const int percent = static_cast<int>(int64_t{rowsDecoded_} * 50 / rowsToDecode_ +
                                         int64_t{rowsEncoded_} * 50 / rowsToEncode_);
    return percent > lastPercent_ ? percent : -1;
}

void DecodedRows::reportProgress(std::unique_lock<std::mutex>& lock)
{
    const int percent = progressDue();
    if (percent < 0)
        return;
    lastPercent_ = percent;
    lock.unlock();
    progress_(progressContext_, percent);
    lock.lock();
}

void DecodedRows::waitReporting(std::unique_lock<std::mutex>& lock,
                                const std::function<bool()>& done)
{
    for (;;) {
        changed_.wait(lock, [&] { return done() || progressDue() >= 0; });
        reportProgress(lock);
        if (done())
            return;
    }
}

void DecodedRows::rowDone(int32_t row, int32_t height)
{
    if (progress_ != nullptr && height > 0) {
        // The writer's thread reports it: it wakes for each new percent.
        bool due = false;
        {
            const std::lock_guard lock(mutex_);
            rowsToDecode_ = height;
            rowsDecoded_ = std::min(std::max(rowsDecoded_, row + 1), height);
            due = progressDue() >= 0;
        }
        if (due)
            changed_.notify_all();
    }
    if (!rowsFinalInOrder_)
        return;
    bool awaited = false;
    {
        const std::lock_guard lock(mutex_);
        if (row < rowsReady_)
            return;
        rowsReady_ = row + 1;
        awaited = row >= awaitedRow_;
    }
    if (awaited)
        changed_.notify_all();
}

void DecodedRows::finish(bool decoded)
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        decoded_ = decoded;
    }
    changed_.notify_all();
}

bool DecodedRows::waitForRow(int32_t row)
{
    std::unique_lock lock(mutex_);
    if (row >= rowsReady_ && !ended_) {
        // Once a row is reported the picture's size is known.
        const int32_t lastRow = rowsReady_ > 0 ? image_.height() - 1 : row;
        awaitedRow_ = std::min(row + kRowsPerWake - 1, lastRow);
        waitReporting(lock, [&] { return awaitedRow_ < rowsReady_ || ended_; });
        awaitedRow_ = INT32_MAX;
    }
    return row < rowsReady_ || decoded_;
}

bool DecodedRows::waitForEnd()
{
    std::unique_lock lock(mutex_);
    waitReporting(lock, [&] { return ended_; });
    return decoded_;
}

void DecodedRows::rowTaken(int32_t row, int32_t height)
{
    if (progress_ == nullptr || height <= 0)
        return;
    std::unique_lock lock(mutex_);
    rowsToEncode_ = height;
    rowsEncoded_ = std::min(std::max(rowsEncoded_, row + 1), height);
    reportProgress(lock);
}

void DecodedRows::rowEncoded(int32_t row)
{
    encodedBytesNotReleased_ += image_.rowBytes();
    const size_t batch = std::max(kSmallestReleaseBatch, image_.byteSize() / kReleasesPerPicture);
    if (encodedBytesNotReleased_ < batch && row + 1 < image_.height())
        return;
    image_.discardRowsBefore(row + 1);
    encodedBytesNotReleased_ = 0;
}

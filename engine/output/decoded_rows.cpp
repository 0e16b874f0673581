#include "output/decoded_rows.h"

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

void DecodedRows::reportProgress()
{
    const int64_t height = image_.height();
    if (height <= 0)
        return;
    // Decoding and encoding each count for half.
    const int percent = static_cast<int>(int64_t{rowsDecoded_} * 50 / height +
                                         int64_t{rowsEncoded_} * 50 / rowsToEncode_);
    if (percent <= lastPercent_)
        return;
    lastPercent_ = percent;
    progress_(progressContext_, percent);
}

void DecodedRows::rowDone(int32_t row, int32_t)
{
    if (progress_ != nullptr) {
        const std::lock_guard lock(mutex_);
        rowsDecoded_ = std::max(rowsDecoded_, row + 1);
        reportProgress();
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
        changed_.wait(lock, [&] { return awaitedRow_ < rowsReady_ || ended_; });
        awaitedRow_ = INT32_MAX;
    }
    return row < rowsReady_ || decoded_;
}

bool DecodedRows::waitForEnd()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return decoded_;
}

void DecodedRows::rowTaken(int32_t row, int32_t height)
{
    if (progress_ == nullptr || height <= 0)
        return;
    const std::lock_guard lock(mutex_);
    rowsToEncode_ = height;
    rowsEncoded_ = std::max(rowsEncoded_, row + 1);
    reportProgress();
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

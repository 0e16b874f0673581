#include "decoded_rows.h"

#include "pixel_image.h"

#include <algorithm>

namespace {

// Each release unmaps pages under the feet of the other thread, which costs
// a round of TLB shootdowns; a few large batches keep that cost down.
constexpr size_t kSmallestReleaseBatch = size_t{1} << 20;
constexpr size_t kReleasesPerPicture = 8;

} // namespace

void DecodedRows::rowDone(int32_t row)
{
    if (!rowsFinalInOrder_)
        return;
    {
        const std::lock_guard lock(mutex_);
        if (row < rowsReady_)
            return;
        rowsReady_ = row + 1;
    }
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
    changed_.wait(lock, [&] { return row < rowsReady_ || ended_; });
    return row < rowsReady_ || decoded_;
}

bool DecodedRows::waitForEnd()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return decoded_;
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

#include "decoded_rows.h"

#include "pixel_image.h"

namespace {

constexpr size_t kReleaseBatch = size_t{1} << 20;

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
    if (encodedBytesNotReleased_ < kReleaseBatch && row + 1 < image_.height())
        return;
    image_.discardRowsBefore(row + 1);
    encodedBytesNotReleased_ = 0;
}

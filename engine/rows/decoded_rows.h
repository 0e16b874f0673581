// Hand-over between a reader decoding on one thread and the JPEG writer
// encoding on another: the writer takes each row as soon as the reader has
// finished it, so decoding and encoding overlap.
#pragma once

#include "input/progress.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class PixelImage;

class DecodedRows final : public RowSink {
public:
    explicit DecodedRows(PixelImage& image) : image_(image) {}

    // Before the decode starts, once the reader has read the header: whether
    // a report for row r means rows 0 to r hold their final pixels. Readers
    // that fill rows in another order (bottom-up bitmaps, interlaced PNG)
    // release nothing before the decode has ended.
    void setRowsFinalInOrder(bool inOrder) { rowsFinalInOrder_ = inOrder; }
    // Before the decode starts: tell `progress` how far decoding and encoding
    // have come together, in percent, each time that figure rises. Only the
    // writer's thread calls it (while it waits for rows it wakes for each
    // new percent), so that a caller hears from the thread it called from.
    void setProgress(void (*progress)(void* context, int percent), void* context)
    {
        progress_ = progress;
        progressContext_ = context;
    }

    // Called by the reader's thread as rows are done, then once at the end.
    void rowDone(int32_t row, int32_t height) override;
    void finish(bool decoded);

    // Blocks until `row` may be read. False when the decode ended without it.
    bool waitForRow(int32_t row);
    // Blocks until the decode has ended; its verdict.
    bool waitForEnd();

    // Called by the writer as it asks for row `row` of the `height` rows it
    // encodes (turned, they are not the decoded picture's rows): for progress.
    void rowTaken(int32_t row, int32_t height);

    // Called by the writer once libjpeg has taken `row`: it copies each row
    // it is given, so the rows above are given back, in a few batches, and a
    // large conversion never holds the whole picture and the whole
    // coefficient buffer at once.
    void rowEncoded(int32_t row);

private:
    // With the lock held: the percent not reported yet, or -1.
    int progressDue();
    // With `lock` held: reports what is due, without the lock while the
    // callback runs.
    void reportProgress(std::unique_lock<std::mutex>& lock);
    // Waits until `done`, reporting progress whenever some is due.
    void waitReporting(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

    PixelImage& image_;
    void (*progress_)(void* context, int percent) = nullptr;
    void* progressContext_ = nullptr;
    // Rows the reader finished, of how many.
    int32_t rowsDecoded_ = 0;
    int32_t rowsToDecode_ = 1;
    // Rows the writer took, of how many.
    int32_t rowsEncoded_ = 0;
    int32_t rowsToEncode_ = 1;
    int lastPercent_ = -1;
    bool rowsFinalInOrder_ = true;
    size_t encodedBytesNotReleased_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t rowsReady_ = 0;
    // The writer, when it has to wait, sleeps until this row is done.
    int32_t awaitedRow_ = INT32_MAX;
    bool ended_ = false;
    bool decoded_ = false;
};

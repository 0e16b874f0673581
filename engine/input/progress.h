// How readers and the JPEG writer tell their callers about finished rows:
// the designed progress callback, and a row sink, which a caller implements
// to learn of each row on whichever thread is decoding.
#pragma once

#include <cstdint>

// (phase, percent, row, reserved): row is the index of the row just finished,
// percent its share of the picture, reserved always 0.
using ProgressCallback = void (*)(int32_t phase, int32_t percent, int32_t row, int32_t reserved);

enum ProgressPhase : int32_t {
    kProgressEncoding = 0,
    kProgressDecoding = 1,
};

// Calls `callback` with percent = (row + 1) / height * 100 in double precision,
// truncated. Does nothing without a callback or without a positive height.
void reportRowProgress(ProgressCallback callback, int32_t phase, int32_t row, int32_t height);

// Receives a reader's reports: row `row` of a picture `height` rows high is
// finished. The reader is handed its sink when it is opened, so the report
// reaches its caller's own object without any state shared by thread.
class RowSink {
public:
    virtual void rowDone(int32_t row, int32_t height) = 0;

protected:
    ~RowSink() = default;
};

// A sink that passes each report on to a ProgressCallback, as decoding.
class ProgressCallbackSink final : public RowSink {
public:
    explicit ProgressCallbackSink(ProgressCallback callback) : callback_(callback) {}
    void rowDone(int32_t row, int32_t height) override
    {
        reportRowProgress(callback_, kProgressDecoding, row, height);
    }

private:
    ProgressCallback callback_;
};

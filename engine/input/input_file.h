// The source file of one conversion, opened once: every reader of the chain
// looks at the same first bytes, and the one that takes the file reads it
// through a duplicate of the same descriptor.
#pragma once

#include "input/reader_io.h"
#include "velmora/vocabulary.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class InputFile {
public:
    // As many leading bytes as any reader's recognition looks at (a Photo CD
    // image pack has its signature at byte 2048).
    static constexpr size_t kHeadLength = kRecognitionBytes;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading without waiting on a fifo or a device, and
    // keeps it only when it is a regular file; then reads the head. False
    // with failure() and reason() set otherwise.
    bool open(const char* path);

    int descriptor() const { return descriptor_; }
    uint64_t size() const { return size_; }
    std::span<const uint8_t> head() const { return {head_, headLength_}; }
    const std::string& path() const { return path_; }

    // A stdio stream of its own, at offset 0, over a duplicate descriptor.
    StdioFile openStream() const;

    FailureCause failure() const { return failure_; }
    const std::string& reason() const { return reason_; }

private:
    bool fail(FailureCause cause, int error);

    int descriptor_ = -1;
    uint64_t size_ = 0;
    uint8_t head_[kHeadLength] = {};
    size_t headLength_ = 0;
    std::string path_;
    FailureCause failure_ = FailureCause::none;
    std::string reason_;
};

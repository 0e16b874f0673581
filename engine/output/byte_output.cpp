/*
 * Writes a byte span in full to a descriptor or to a newly created or truncated file, resuming
 * after short or interrupted writes; on failure it returns false and leaves errno from the failing
 * call.
 */
#include "output/byte_output.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool writeAllBytes(int descriptor, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

bool saveBytes(const char* path, std::span<const uint8_t> bytes)
{
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    const bool written = writeAllBytes(descriptor, bytes);
    // close can overwrite errno, so the write's errno is saved here and put back when the write
    // failed.
    const int error = errno;
    const bool closed = ::close(descriptor) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

/*
 * Moves whole files through open descriptors: it reads by size and offset, rewrites from empty,
 * and streams between descriptors in 64 KiB chunks. Nameless working files come from FileUtil, and
 * calls that take a path reach them through /proc.
 */
#include "file_bytes.h"

#include "velmora/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Loops until every byte is out, because write may take only part of it, and retries after EINTR.
bool writeAll(int descriptor, const uint8_t* data, size_t length, std::string& error)
{
    while (length > 0) {
        const ssize_t written = write(descriptor, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero-byte write sets no errno, so it is reported as EIO rather than looping
            // forever.
            error = std::strerror(written < 0 ? errno : EIO);
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string descriptorPath(int descriptor)
{
    // This link opens even a file that has no name.
    return "/proc/self/fd/" + std::to_string(descriptor);
}

int unnamedWorkFile(std::string& error)
{
    const int descriptor = FileUtil::createNamelessTempFile("velmora-stream");
    if (descriptor < 0)
        error = "cannot create a working file in " + FileUtil::temporaryFolder() + ": " +
                std::strerror(errno);
    return descriptor;
}

bool readWholeFile(int descriptor, std::vector<uint8_t>& bytes, std::string& error)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The size from fstat fixes how much is read; if the file shrank meanwhile, the read fails.
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        // pread reads at explicit offsets, so the descriptor's position neither matters nor moves.
        const ssize_t got = pread(descriptor, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "the file ended early";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool replaceWholeFile(int descriptor, std::span<const uint8_t> bytes, std::string& error)
{
    // Truncating alone keeps the old offset, and writing there would leave a hole, so the offset
    // is rewound to zero.
    if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return writeAll(descriptor, bytes.data(), bytes.size(), error);
}

bool copyStream(int from, int to, std::string& error, uintmax_t most)
{
    uint8_t buffer[1 << 16];
    for (uintmax_t copied = 0;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        copied += static_cast<uintmax_t>(got);
        // Past the limit, error is cleared to mark an overrun rather than an I/O fault, and that
        // chunk is not written.
        if (copied > most) {
            error.clear();
            return false;
        }
        if (!writeAll(to, buffer, static_cast<size_t>(got), error))
            return false;
    }
}

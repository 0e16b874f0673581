/*
 * Opens the source of one conversion and checks it before any reader sees it: open refuses a null
 * path, opens without blocking, keeps only a regular file, restores blocking reads and loads up to
 * kHeadLength leading bytes. Every refusal goes through fail, which records a cause and, when an
 * errno is passed, its text. openStream then gives a reader a stdio stream of its own over a
 * duplicated descriptor.
 */
#include "input/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputFile::~InputFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool InputFile::fail(FailureCause cause, int error)
{
    failure_ = cause;
    // Not found and permission denied pass 0, so their reason stays empty and the cause alone says
    // it.
    reason_ = error != 0 ? std::strerror(error) : std::string();
    return false;
}

bool InputFile::open(const char* path)
{
    if (path == nullptr)
        return fail(FailureCause::notFound, ENOENT);
    path_ = path;
    // O_NONBLOCK: opening a fifo without a writer, or a device, must not hang.
    descriptor_ = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return fail(FailureCause::notFound, 0);
        if (error == EACCES || error == EPERM)
            return fail(FailureCause::permissionDenied, 0);
        return fail(FailureCause::unreadable, error);
    }
    struct stat info;
    if (fstat(descriptor_, &info) != 0)
        return fail(FailureCause::unreadable, errno);
    if (S_ISDIR(info.st_mode))
        return fail(FailureCause::isFolder, 0);
    if (!S_ISREG(info.st_mode))
        return fail(FailureCause::notRegularFile, 0);
    // Clears O_NONBLOCK so reads through this descriptor and every later duplicate block as
    // ordinary file reads.
    fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<uint64_t>(info.st_size);
    // pread at offset 0 leaves the shared offset alone; a file shorter than kHeadLength gives a
    // shorter head.
    ssize_t got = 0;
    do
        got = pread(descriptor_, head_, kHeadLength, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        return fail(error == EISDIR ? FailureCause::isFolder : FailureCause::unreadable, error);
    }
    headLength_ = static_cast<size_t>(got);
    return true;
}

StdioFile InputFile::openStream() const
{
    if (descriptor_ < 0)
        return nullptr;
    const int duplicate = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return nullptr;
    StdioFile stream(fdopen(duplicate, "rb"));
    if (!stream) {
        ::close(duplicate);
        return nullptr;
    }
    // A duplicate shares the file offset with every other one.
    std::fseek(stream.get(), 0, SEEK_SET);
    return stream;
}

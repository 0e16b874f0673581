#include "pixel_store.h"

#include "velmora/file_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

PixelStore::~PixelStore()
{
    release();
}

bool PixelStore::create(size_t size, const char* prefix)
{
    release();
    if (size == 0 || size > UINT32_MAX || prefix == nullptr || *prefix == '\0')
        return false;

    // Nameless, so that however the process ends, even killed between two
    // instructions, there is nothing to leave behind.
    file_ = FileUtil::createNamelessTempFile(prefix);
    if (file_ < 0)
        return false;
    // Reserve the blocks now: a full disk then fails here instead of raising
    // SIGBUS later when a mapped page is first written.
    // posix_fallocate answers its error instead of setting errno, and the
    // caller names the cause (a full folder) by errno.
    if (const int error = posix_fallocate(file_, 0, static_cast<off_t>(size)); error != 0) {
        release();
        errno = error;
        return false;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0);
    if (view == MAP_FAILED) {
        release();
        return false;
    }
    data_ = static_cast<uint8_t*>(view);
    size_ = size;
    // Prefault the block writable in one pass instead of taking a fault per
    // page in the reader's inner loop. Kernels without it simply fault later.
    madvise(view, size, MADV_POPULATE_WRITE);
    return true;
}

bool PixelStore::release()
{
    if (data_ != nullptr)
        munmap(data_, size_);
    if (file_ >= 0)
        close(file_);
    file_ = -1;
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
    return true;
}

void PixelStore::releaseFront(size_t end)
{
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t wholePagesEnd = std::min(end, size_) / pageSize * pageSize;
    if (data_ == nullptr || wholePagesEnd <= released_)
        return;
    // Punching the hole frees the page-cache pages themselves, not only this
    // process's view of them.
    if (fallocate(file_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(released_),
                  static_cast<off_t>(wholePagesEnd - released_)) == 0)
        released_ = wholePagesEnd;
}

void PixelStore::flush(void* address, size_t count)
{
    if (data_ == nullptr)
        return;
    // The mapping is shared and coherent with the file, so scheduling the
    // write-back is all a flush needs; waiting for the disk would only stall.
    if (count == 0) {
        msync(data_, size_, MS_ASYNC);
        return;
    }
    // msync wants a page-aligned start.
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t alignedStart = start & ~(pageSize - 1);
    msync(reinterpret_cast<void*>(alignedStart), count + (start - alignedStart), MS_ASYNC);
}

#include "output/jpeg_huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <sys/mman.h>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

JpegHugePages& watcherOf(j_common_ptr info)
{
    return *static_cast<JpegHugePages*>(info->client_data);
}

// Only whole, aligned huge pages inside the block are advised, so nothing
// outside it changes.
void adviseHugePages(void* start, size_t bytes)
{
    const auto begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t alignedBegin = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t alignedEnd = (begin + bytes) & ~(kHugePage - 1);
    if (alignedEnd > alignedBegin)
        madvise(reinterpret_cast<void*>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE);
}

// Each page present and writable, its contents as they are: safe while the
// library writes to the same pages. Systems older than Linux 5.14 refuse
// the advice, and the pages come when they are written.
void populate(void* start, size_t bytes)
{
    const auto begin = reinterpret_cast<uintptr_t>(start) & ~uintptr_t{4095};
    const auto end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t at = begin; at < end; at += kHugePage)
        if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kHugePage, end - at), MADV_POPULATE_WRITE) != 0)
            return;
}

} // namespace

void JpegHugePages::settle()
{
    if (populating_.joinable())
        populating_.join();
    populateAside_ = false;
}

void JpegHugePages::watch(j_common_ptr info)
{
    info->client_data = this;
    count_ = 0;
    requestArray_ = info->mem->request_virt_barray;
    realizeArrays_ = info->mem->realize_virt_arrays;
    info->mem->request_virt_barray = requestArray;
    info->mem->realize_virt_arrays = realizeArrays;
}

jvirt_barray_ptr JpegHugePages::requestArray(j_common_ptr info, int pool, boolean preZero,
                                             JDIMENSION blocksPerRow, JDIMENSION rows,
                                             JDIMENSION maxAccess)
{
    JpegHugePages& self = watcherOf(info);
    const jvirt_barray_ptr array =
        self.requestArray_(info, pool, preZero, blocksPerRow, rows, maxAccess);
    const size_t bytes = size_t{blocksPerRow} * rows * sizeof(JBLOCK);
    if (self.count_ < kArraysWatched && bytes >= kHugePage)
        self.arrays_[self.count_++] = {array, bytes};
    return array;
}

// libjpeg allocates each array in one block (its chunk limit is far above
// the largest picture taken), and the first access to row 0 is a write, so
// asking for row 0 writable here, before any pass has run, changes nothing
// the library would see.
void JpegHugePages::realizeArrays(j_common_ptr info)
{
    JpegHugePages& self = watcherOf(info);
    self.realizeArrays_(info);
    struct Block {
        void* start;
        size_t bytes;
    };
    Block blocks[kArraysWatched];
    for (int i = 0; i < self.count_; ++i) {
        JBLOCKARRAY rows = info->mem->access_virt_barray(info, self.arrays_[i].array, 0, 1, TRUE);
        adviseHugePages(rows[0], self.arrays_[i].bytes);
        blocks[i] = {rows[0], self.arrays_[i].bytes};
    }
    if (self.populateAside_ && self.count_ > 0 && !self.populating_.joinable()) {
        const int count = self.count_;
        try {
            self.populating_ = std::thread([blocks, count] {
                for (int i = 0; i < count; ++i)
                    populate(blocks[i].start, blocks[i].bytes);
            });
        } catch (const std::system_error&) {
            // No thread: the pages come as they are written.
        }
    }
    self.count_ = 0;
}

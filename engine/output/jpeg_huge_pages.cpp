#include "output/jpeg_huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

JpegHugePages& watcherOf(j_common_ptr info)
{
    return *static_cast<JpegHugePages*>(info->client_data);
}

} // namespace

void adviseHugePages(void* start, size_t bytes)
{
    const auto begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t alignedBegin = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t alignedEnd = (begin + bytes) & ~(kHugePage - 1);
    if (alignedEnd > alignedBegin)
        madvise(reinterpret_cast<void*>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE);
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
    for (int i = 0; i < self.count_; ++i) {
        JBLOCKARRAY rows = info->mem->access_virt_barray(info, self.arrays_[i].array, 0, 1, TRUE);
        adviseHugePages(rows[0], self.arrays_[i].bytes);
    }
    self.count_ = 0;
}

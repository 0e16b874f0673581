// libjpeg keeps every coefficient of the picture while it computes optimal
// Huffman tables (and while it reads a progressive file): about 70 MiB at 24
// megapixels, touched page by page. Where the system grants transparent huge
// pages on request, backing those arrays with them costs a fraction of the
// page faults and TLB misses, which on virtual machines are a large share of
// a conversion's time.
//
// libjpeg allocates the arrays itself, so its memory manager's methods are
// wrapped: each whole-picture array is noted when it is requested, and
// advised for huge pages as soon as it is allocated, before anything has
// touched it. Only the whole huge pages inside an array are advised, so
// arrays below one huge page are left alone.
#pragma once

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

// Advises the whole, aligned huge pages inside the block for huge pages, so
// nothing outside it changes; best before anything has touched them.
void adviseHugePages(void* start, size_t bytes);

class JpegHugePages {
public:
    // Call right after jpeg_create_compress or jpeg_create_decompress. Uses
    // the object's client_data; `this` must outlive the libjpeg object.
    void watch(j_common_ptr info);

private:
    static jvirt_barray_ptr requestArray(j_common_ptr info, int pool, boolean preZero,
                                         JDIMENSION blocksPerRow, JDIMENSION rows,
                                         JDIMENSION maxAccess);
    static void realizeArrays(j_common_ptr info);

    static constexpr int kArraysWatched = 4; // a JPEG has at most four components here
    struct Array {
        jvirt_barray_ptr array;
        size_t bytes;
    };
    decltype(jpeg_memory_mgr::request_virt_barray) requestArray_ = nullptr;
    decltype(jpeg_memory_mgr::realize_virt_arrays) realizeArrays_ = nullptr;
    Array arrays_[kArraysWatched] = {};
    int count_ = 0;
};

// A zero-filled block of memory backed by its own temporary file, so that
// large pictures live in the page cache and on disk rather than on the heap.
// The file is made without a name in the temporary folder (or, where its file
// system cannot, as <tmp>/<prefix><n>.tmp, named only until it is open): it
// lives on only as long as the block, and a process that is killed leaves
// nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>

class PixelStore {
public:
    PixelStore() = default;
    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // Releases the old block, then creates a new one of `size` bytes (1 to
    // 4 GiB - 1). Fails, leaving nothing behind, when the folder, the disk or
    // the address space cannot take it; errno then says why.
    bool create(size_t size, const char* prefix);
    // Unmaps and closes the file, which frees its blocks. Always true;
    // repeatable.
    bool release();
    // Writes `count` bytes from `address` back to the file; count 0 means the
    // whole block.
    void flush(void* address, size_t count);
    // Gives the whole pages below byte `end` back to the system, for a
    // consumer that is done with the start of the block; they read as zero
    // afterwards. Repeatable with a growing `end`.
    void releaseFront(size_t end);

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    int file_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;
};

// The prefix every store of the engine uses where its file needs a name.
inline constexpr const char* kPixelStorePrefix = "QUANDREL";

/*
 * Checks PixelImage's storage: which allocations are refused, the row and palette shapes of
 * allocated images, and the file that backs the pixels. Helper functions read /proc/self/maps and
 * /proc/self/fd to find the mapping that holds pixels(), the descriptor open on its file and that
 * file's stat. With them the tests show the file sits unnamed in the fixture's folder, differs per
 * image and per thread, leaves nothing after SIGKILL, ignores planted symlinks, and gives back
 * discarded rows. copyFrom is checked last.
 */
#include "pixel_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

class PixelImageTest : public TempFolderTest {};

TEST_F(PixelImageTest, RefusedAllocationsLeaveAnEmptyImageAndNoFile)
{
    struct Case {
        const char* name;
        int32_t width, height;
        uint32_t bits;
        int32_t paletteSize;
    };
    // 50000² × 3 is 7.5 billion bytes, and 715827883 × 3 = 2147483649 bytes, just past 2^31.
    const Case cases[] = {
        {"zero width", 0, 10, 24, 0},
        {"zero height", 10, 0, 24, 0},
        {"negative width", -5, 10, 24, 0},
        {"12 bits", 10, 10, 12, 0},
        {"negative palette", 10, 10, 8, -1},
        {"above 2 GiB", 50000, 50000, 24, 0},
        {"just above the limit", 715827883, 1, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelImage image;
        ASSERT_TRUE(image.allocate(4, 4, 24, 0)); // something to release first
        // The image already holds a 4×4 buffer, so this also shows that a refused allocation
        // releases what came before.
        EXPECT_FALSE(image.allocate(c.width, c.height, c.bits, c.paletteSize));
        EXPECT_EQ(image.width(), 0);
        EXPECT_EQ(image.height(), 0);
        EXPECT_EQ(image.bitsPerPixel(), 0u);
        EXPECT_EQ(image.pixels(), nullptr);
        // No store file may be left in the folder after a refusal.
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

TEST_F(PixelImageTest, AllocationShapesFollowTheDepth)
{
    PixelImage image;
    // A palette size is ignored for 24 bits, so paletteSize is 0.
    ASSERT_TRUE(image.allocate(3, 2, 24, 5));
    EXPECT_EQ(image.rowBytes(), 9u); // rows are not padded
    EXPECT_EQ(image.byteSize(), 18u);
    EXPECT_EQ(image.paletteSize(), 0);

    ASSERT_TRUE(image.allocate(3, 2, 16, 7));
    EXPECT_EQ(image.paletteSize(), 0);
    EXPECT_EQ(image.rowBytes(), 6u);

    // Eight bits with no palette entries means gray, so the palette is empty.
    ASSERT_TRUE(image.allocate(3, 2, 8, 0));
    EXPECT_EQ(image.palette().count(), 0);

    ASSERT_TRUE(image.allocate(3, 2, 8, 256));
    EXPECT_EQ(image.paletteSize(), 256);
    EXPECT_EQ(image.palette().count(), 256);

    // 1000 × 700 × 4 = 2.8 million bytes, all of which must start as zero.
    ASSERT_TRUE(image.allocate(1000, 700, 32, 0));
    EXPECT_TRUE(std::all_of(image.pixels(), image.pixels() + image.byteSize(),
                            [](uint8_t b) { return b == 0; }));
}

// The store's file as the kernel names the mapping that holds `address`:
// "<folder>/#<inode> (deleted)" for a file that never had a name.
std::string mappedFileOf(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        // sscanf returns 2 only when both hex bounds parse, and the end bound is exclusive.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2 ||
            wanted < start || wanted >= end)
            continue;
        const size_t slash = line.find('/');
        // The path runs from the first slash to the end of the line, keeping any " (deleted)"
        // suffix. An anonymous mapping has no slash and gives an empty string.
        return slash == std::string::npos ? std::string() : line.substr(slash);
    }
    return {};
}

// This process's descriptor for the store's file, as a /proc/self/fd path.
std::string storeDescriptor(const PixelImage& image)
{
    const std::string mapped = mappedFileOf(image.pixels());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor's link to an unlinked file reads with the same " (deleted)" suffix, so an
        // exact string match finds it. The error_code form yields an empty path for an unreadable
        // entry instead of throwing.
        if (std::filesystem::read_symlink(entry.path(), error).string() == mapped)
            return entry.path().string();
    }
    ADD_FAILURE() << "no descriptor for " << mapped;
    return {};
}

// The store's file itself, reached through that descriptor.
struct stat storeFileStatus(const PixelImage& image)
{
    struct stat status{};
    // Calling stat on the /proc/self/fd path reaches the open file even though it has no name.
    EXPECT_EQ(stat(storeDescriptor(image).c_str(), &status), 0);
    return status;
}

// The file is in the temporary folder without ever having a name there, nor
// can it be given one, so two stores never share one and a killed process
// leaves nothing behind.
TEST_F(PixelImageTest, TheStoreFileHasNoName)
{
    PixelImage first, second;
    ASSERT_TRUE(first.allocate(2, 2, 24, 0));
    ASSERT_TRUE(second.allocate(2, 2, 24, 0));
    // The folder lists nothing while two stores are alive.
    EXPECT_TRUE(temp_.entries().empty());
    for (const PixelImage* image : {&first, &second}) {
        const std::string mapped = mappedFileOf(image->pixels());
        EXPECT_TRUE(mapped.starts_with(temp_.path()) && mapped.ends_with(" (deleted)")) << mapped;
        EXPECT_EQ(storeFileStatus(*image).st_nlink, 0u);
    }
    // Different inodes show that the two images have separate files.
    EXPECT_NE(storeFileStatus(first).st_ino, storeFileStatus(second).st_ino);
    // A nonzero result means the file could not be given a name through its descriptor.
    EXPECT_NE(linkat(AT_FDCWD, storeDescriptor(first).c_str(), AT_FDCWD, temp_.file("linked").c_str(),
                     AT_SYMLINK_FOLLOW),
              0);
    first.release();
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(PixelImageTest, AKilledProcessLeavesNoStoreFile)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PixelImage image;
        // SIGKILL runs no destructor, so only the kernel can remove the store. _exit(1) is reached
        // only if the allocation failed, which the parent's check tells apart.
        if (image.allocate(1000, 1000, 24, 0))
            kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the store was not made";
    EXPECT_TRUE(temp_.entries().empty());
}

// Links planted in a shared temporary folder under the names a store could
// take are neither followed nor touched.
TEST_F(PixelImageTest, PlantedLinksAreNotFollowed)
{
    // Each link points to a missing "victim", so following any of them would create that file.
    for (int n = 0; n < 5; ++n)
        std::filesystem::create_symlink(temp_.file("victim"), temp_.file("QUANDREL" + std::to_string(n) + ".tmp"));
    PixelImage image;
    ASSERT_TRUE(image.allocate(2, 2, 24, 0));
    EXPECT_TRUE(mappedFileOf(image.pixels()).starts_with(temp_.path()));
    EXPECT_FALSE(std::filesystem::exists(temp_.file("victim")));
    EXPECT_EQ(temp_.pixelStoreFiles().size(), 5u); // the planted links, untouched
    image.release();
    for (int n = 0; n < 5; ++n)
        std::filesystem::remove(temp_.file("QUANDREL" + std::to_string(n) + ".tmp"));
}

TEST_F(PixelImageTest, StoresCreatedAtOnceOnManyThreadsNeverShareAFile)
{
    constexpr int kThreads = 8;
    // unique_ptr keeps each image at a fixed address while the thread lambdas hold references to
    // it.
    std::vector<std::unique_ptr<PixelImage>> images(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        images[t] = std::make_unique<PixelImage>();
        threads.emplace_back([&image = *images[t], t] {
            // Each thread writes its own value, so two stores sharing one file would show another
            // thread's bytes.
            if (image.allocate(64, 64, 8, 0))
                std::fill(image.pixels(), image.pixels() + image.byteSize(), static_cast<uint8_t>(t));
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    for (int t = 0; t < kThreads; ++t) {
        // Fails the test if a thread's allocation did not succeed.
        ASSERT_EQ(images[t]->width(), 64);
        EXPECT_TRUE(std::all_of(images[t]->pixels(), images[t]->pixels() + images[t]->byteSize(),
                                [t](uint8_t b) { return b == t; }));
    }
}

// Rows a consumer has used up go back to the system page by page: the file
// shrinks, those pages read as zero, and every byte after them is kept.
TEST_F(PixelImageTest, DiscardedRowsAreGivenBackAndTheRestIsKept)
{
    PixelImage image;
    // 1000 × 100 × 3 = 300000 bytes in all.
    ASSERT_TRUE(image.allocate(1000, 100, 24, 0)); // 3000-byte rows, about 73 pages
    std::fill(image.pixels(), image.pixels() + image.byteSize(), uint8_t{0xAB});
    const struct stat before = storeFileStatus(image);

    image.discardRowsBefore(50); // 150000 bytes: 36 whole pages of 4 KiB, 2 of 64 KiB
    image.discardRowsBefore(20); // going back is a no-op
    const struct stat after = storeFileStatus(image);
    // Fewer blocks but the same size: the space is released without the file being truncated.
    EXPECT_LT(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_size, before.st_size);
    const auto page = static_cast<size_t>(getpagesize());
    // With 4 KiB pages this is 36 × 4096 = 147456, so the tail of row 49, from 147456 to 149999,
    // sits in a partial page and keeps 0xAB.
    const size_t released = 150000 / page * page;
    EXPECT_TRUE(std::all_of(image.pixels(), image.pixels() + released, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.pixels() + released, image.pixels() + image.byteSize(),
                            [](uint8_t b) { return b == 0xAB; }));
}

TEST_F(PixelImageTest, CopyFromReproducesIndicesAndPalette)
{
    PixelImage source;
    // 5 × 3 = 15 index bytes and four palette entries.
    ASSERT_TRUE(source.allocate(5, 3, 8, 4));
    for (int i = 0; i < 4; ++i)
        source.palette().entries()[i] = PaletteEntry{uint8_t(10 * i), uint8_t(20 * i), uint8_t(30 * i), 0, 0};
    // Indices cycle 0, 1, 2, 3, so they stay within the palette.
    for (size_t p = 0; p < source.byteSize(); ++p)
        source.pixels()[p] = static_cast<uint8_t>(p % 4);

    PixelImage copy;
    ASSERT_TRUE(copy.copyFrom(source));
    EXPECT_EQ(copy.width(), 5);
    EXPECT_EQ(copy.height(), 3);
    EXPECT_EQ(copy.paletteSize(), 4);
    EXPECT_TRUE(std::equal(source.pixels(), source.pixels() + source.byteSize(), copy.pixels()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.palette().entries()[i].red, 10 * i);
        EXPECT_EQ(copy.palette().entries()[i].blue, 30 * i);
    }
    PixelImage empty;
    // Copying from an empty image is refused, and the copy is left empty.
    EXPECT_FALSE(copy.copyFrom(empty));
    EXPECT_EQ(copy.width(), 0);
}

} // namespace

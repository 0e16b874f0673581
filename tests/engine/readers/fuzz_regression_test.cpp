// Inputs the fuzz targets (fuzz/) stopped on, one table row each: the
// bytes of the file (in the table, or in fuzz_inputs/ when they are many)
// and what the reader chain must answer for it. Each of them once made a
// library take gigabytes, so the answer must also come without that: in
// resident memory, and in address space, since a block the library never
// writes costs no resident memory in a release build.
#include "readers/reader_chain.h"
#include "velmora/convert.h"
#include "image_fixtures.h"
#include "pixel_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct FuzzFinding {
    const char* name;
    std::vector<uint8_t> bytes;
    int loadResult;
};

// Read inside the test, so that a missing file fails it rather than
// passing as an unreadable picture.
std::vector<uint8_t> inputFile(const std::string& name)
{
    std::ifstream file(std::string(VELMORA_FUZZ_INPUTS) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The largest the address space has been, from /proc/self/status.
long peakAddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmPeak:"))
            return std::stol(line.substr(7));
    ADD_FAILURE() << "no VmPeak in /proc/self/status";
    return 0;
}

// Far below what any finding took, far above what refusing one costs (a
// library loaded on demand, the stacks of its threads).
constexpr long kMostGrowthKiB = 256 * 1024;
constexpr long kMostAddressSpaceGrowthKiB = 1024 * 1024;

std::vector<FuzzFinding> findings()
{
    return {
        // A little-endian TIFF of 6 x 65009 pixels, PackBits, claiming 5376
        // samples of 8 bits per pixel: libtiff sized its strip buffer by them
        // and took 2 GB of heap for a 193-byte file.
        {"TIFF with thousands of samples per pixel",
            {
                0x49, 0x49, 0x2A, 0x00, 0x26, 0x00, 0x00, 0x00, 0xFB, 0xAA, 0x05, 0x94, 0x99, 0x9D, 0x51, 0x53,
                0xAA, 0x05, 0x7F, 0x88, 0x90, 0x4C, 0x51, 0xAA, 0x05, 0x6A, 0x77, 0x84, 0x48, 0x4E, 0xAA, 0x05,
                0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0x0B, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF1, 0xFD, 0x00, 0x00,
                0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00,
                0x01, 0x00, 0x00, 0x00, 0x05, 0x80, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x20, 0x04, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00,
                0x01, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x0E, 0x01, 0x00, 0x03, 0x00, 0x0E, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x01,
                0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x80, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00,
                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x49, 0x49, 0x2A,
                0x00,
            },
            kSourceUnreadable},
        // A 16 x 12 HEIC whose alpha plane is a grid declaring a canvas of
        // 24681 x 27759: libheif cleared 4 GB for it before its tile failed.
        {"HEIC with an alpha grid far larger than the picture",
            inputFile("heif_alpha_grid_larger_than_picture.heic"), kSourceUnreadable},
        // A 6 x 5 PNG whose eXIf chunk declares 1.6 GB and ends the file:
        // libpng 1.6.39 allocated the declared length before reading it.
        {"PNG with an eXIf chunk declaring gigabytes",
            {
                0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0x08, 0x02, 0x00, 0x00, 0x00, 0xE9, 0x3A, 0x0A,
                0xB1, 0x5F, 0x6A, 0x00, 0x00, 0x65, 0x58, 0x49, 0x66, 0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00,
                0x00,
            },
            kSourceUnreadable},
    };
}

// What a load in a child process did: its result, and how far its peaks
// grew. Each finding runs in a process of its own, since the peaks are the
// process's: an earlier finding's peak would hide a later one's.
struct ChildLoad {
    int result = 0;
    long residentGrowthKiB = 0;
    long addressSpaceGrowthKiB = 0;
};

ChildLoad loadInChild(const std::string& path)
{
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long peakBefore = peakResidentKiB();
        const long addressSpaceBefore = peakAddressSpaceKiB();
        PixelImage image;
        const ChildLoad load{loadImageFile(path.c_str(), image), peakResidentKiB() - peakBefore,
                             peakAddressSpaceKiB() - addressSpaceBefore};
        image.release();
        _exit(write(channel[1], &load, sizeof load) == sizeof load ? 0 : 1);
    }
    close(channel[1]);
    ChildLoad load{};
    const bool told = read(channel[0], &load, sizeof load) == sizeof load;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended early: " << status;
    return load;
}

class FuzzRegressionTest : public TempFolderTest {};

TEST_F(FuzzRegressionTest, EveryFindingLoadsToItsResultAndLeavesNoFiles)
{
    for (const FuzzFinding& finding : findings()) {
        SCOPED_TRACE(finding.name);
        const std::string path = temp_.file("input");
        writeFileBytes(path, finding.bytes);
        const ChildLoad load = loadInChild(path);
        EXPECT_EQ(load.result, finding.loadResult);
        EXPECT_LT(load.residentGrowthKiB, kMostGrowthKiB);
        EXPECT_LT(load.addressSpaceGrowthKiB, kMostAddressSpaceGrowthKiB);
        std::remove(path.c_str());
        EXPECT_TRUE(temp_.entries().empty());
    }
}

} // namespace

#include "fuzz_input.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// A few bytes of header can declare a picture of two gigabytes, which the
// engine then backs with a pixel-store file of that size. Capping the size of
// every file the process writes makes such blocks fail the way they do on a
// full disk (an error path worth fuzzing too), and keeps each input fast.
constexpr rlim_t kLargestFile = 16 << 20;

void limitFileSizes()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLargestFile, kLargestFile};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("setrlimit");
        std::abort();
    }
}

// Made once per process inside whatever TMPDIR the fuzzer was started with,
// then handed to the engine as its TMPDIR; removed when the process exits.
// Never destroyed, so that the exit handler can still read it.
const std::string& privateFolder()
{
    static const std::string* folder = [] {
        limitFileSizes();
        std::string pattern = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        setenv("TMPDIR", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(privateFolder(), ignored);
        });
        return new std::string(pattern + "/");
    }();
    return *folder;
}

} // namespace

// libheif 1.15's dav1d decoder keeps the block it gave dav1d when dav1d
// refuses an AV1 stream: 40 bytes a damaged AVIF file, lost inside
// the library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdav1d.so\n";
}

void runOnInputFile(const uint8_t* data, size_t size,
                    void (*run)(const std::string& path, const std::string& folder))
{
    const std::string& folder = privateFolder();
    const std::string path = folder + "input";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::abort();
        }
    }
    run(path, folder);
    fs::remove(path);

    bool clean = true;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::fprintf(stderr, "left behind in the temporary folder: %s\n",
                     entry.path().filename().c_str());
        clean = false;
    }
    if (!clean)
        std::abort();
}

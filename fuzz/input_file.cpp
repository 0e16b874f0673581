#include "input_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Made once per process inside whatever TMPDIR the fuzzer was started with,
// then handed to the engine as its TMPDIR; removed when the process exits.
// Never destroyed, so that the exit handler can still read it.
const std::string& privateFolder()
{
    static const std::string* folder = [] {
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

/*
 * Gives each test its own temporary folder by pointing TMPDIR at a fresh mkdtemp folder and
 * restoring the old value on destruction. Pixel-store files still there are reported as failures,
 * then the folder is removed.
 */
#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

ScopedTempFolder::ScopedTempFolder()
{
    const char* current = std::getenv("TMPDIR");
    hadTmpdir_ = current != nullptr;
    if (hadTmpdir_)
        previousTmpdir_ = current;
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern then holds the real folder path.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a private temporary folder";
    path_ = pattern + "/";
    setenv("TMPDIR", pattern.c_str(), 1);
}

ScopedTempFolder::~ScopedTempFolder()
{
    // Checked before remove_all, which would erase the leftovers.
    const auto leftovers = pixelStoreFiles();
    for (const auto& name : leftovers)
        ADD_FAILURE() << "pixel store left behind: " << name;
    if (hadTmpdir_)
        setenv("TMPDIR", previousTmpdir_.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScopedTempFolder::entries() const
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a folder that cannot be read gives an empty list and does not
    // throw.
    for (const auto& entry : fs::directory_iterator(path_, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ScopedTempFolder::pixelStoreFiles() const
{
    auto names = entries();
    std::erase_if(names, [](const std::string& name) {
        return !(name.starts_with("QUANDREL") && name.ends_with(".tmp"));
    });
    return names;
}

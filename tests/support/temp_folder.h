// A private temporary folder per test: TMPDIR points at it while the object
// lives, so tests that create pixel stores can run in parallel. Files left
// behind by the engine are reported as failures, then everything is removed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScopedTempFolder {
public:
    ScopedTempFolder();
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // The folder, ending in '/'.
    const std::string& path() const { return path_; }
    // path() + name.
    std::string file(const std::string& name) const { return path_ + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
    // Names of the pixel-store files (QUANDREL*.tmp) in the folder, sorted.
    std::vector<std::string> pixelStoreFiles() const;

private:
    std::string path_;
    std::string previousTmpdir_;
    bool hadTmpdir_ = false;
};

// Base fixture for tests that touch the temporary folder.
class TempFolderTest : public ::testing::Test {
protected:
    ScopedTempFolder temp_;
};

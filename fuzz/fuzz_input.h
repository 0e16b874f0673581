// The fuzz targets' shared harness: each input becomes a file in a folder of
// the process's own, which is also the temporary folder the engine puts its
// pixel-store files in, so that anything an input makes the engine leave
// behind is caught right after that input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `data` to a file in the private folder, calls `run` with that file's
// path and the folder (ending in '/'), then removes the file. Aborts when
// anything else is left in the folder afterwards.
void runOnInputFile(const uint8_t* data, size_t size,
                    void (*run)(const std::string& path, const std::string& folder));

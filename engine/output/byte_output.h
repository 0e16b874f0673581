// Writing a finished JPEG out of memory. Both leave errno telling why they
// failed.
#pragma once

#include <cstdint>
#include <span>

// Every byte to `descriptor`, however many writes that takes.
bool writeAllBytes(int descriptor, std::span<const uint8_t> bytes);
// `bytes` as the whole content of a file created or replaced at `path`.
bool saveBytes(const char* path, std::span<const uint8_t> bytes);

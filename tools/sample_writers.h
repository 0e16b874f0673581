// Writing a sample picture in the file format its name asks for.
#pragma once

#include "sample_picture.h"

#include <string>

// Writes `picture` to `path` as JPEG (quality 92), PNG, 24-bit BMP or
// LZW-compressed TIFF, chosen by the extension: .jpg/.jpeg, .png, .bmp,
// .tif/.tiff, in any letter case. On failure answers false with `error` set.
bool writeSamplePicture(const std::string& path, const SamplePicture& picture,
                        std::string& error);

// The extension is one writeSamplePicture knows.
bool isSampleFormatKnown(const std::string& path);

// The orientation tag of an Exif block: all that is read of Exif.
//
// Written here rather than taken from libexif or exiv2: one tag of the first
// directory is a few bounded reads of TIFF-structured bytes, and a library
// that parses every tag of every maker note would add more attack surface
// and start-up cost than the job is worth. Fuzzed by fuzz_exif.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// 1 to 8 from the first image directory of a TIFF-structured Exif block
// (starting at its byte-order mark "II" or "MM"); 1 when the block has no
// orientation, or a damaged or out-of-range one.
int exifOrientation(std::span<const uint8_t> tiffStructure);

// The same for a JPEG APP1 payload, which starts with "Exif\0\0".
int exifOrientationOfApp1(std::span<const uint8_t> payload);

// The same for an Exif block stored on its own (WebP's EXIF chunk, PNG's
// eXIf chunk or a raw profile text), which writers start either with the
// byte-order mark or with the APP1 payload's "Exif\0\0".
int exifOrientationOfBlock(std::span<const uint8_t> block);

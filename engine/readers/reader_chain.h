// The readers in the order they are asked, and loading a whole picture.
#pragma once

#include "input/image_reader.h"

#include <cstdint>
#include <memory>
#include <span>

class InputFile;
class PixelImage;

// The first reader, in the order JPEG, BMP, TIFF, PNG, PCX, Photo CD,
// HEIF, WebP, GIF, that recognises the file's first bytes; null when none does.
std::unique_ptr<ImageReader> readerFor(const InputFile& input);
// The same for a file that starts with `head` and is `fileSize` bytes long.
std::unique_ptr<ImageReader> readerFor(std::span<const uint8_t> head, uint64_t fileSize);

// What the readers read, in the order they are asked.
std::span<const PictureFormat> chainFormats();

// The reader chain: the reader that recognises the file decodes it into
// `image`. Answers kConverted, kSourceMissing or kSourceUnreadable.
int loadImageFile(const char* sourcePath, PixelImage& image);

// The engine's one entry: recompress any supported image file as a JPEG.
#pragma once

class PixelImage;

// ConvertToJpeg answers exactly one of these.
enum ConversionResult : int {
    kConverted = 1,          // the destination JPEG file was written
    kSourceMissing = -1,     // the source file does not exist
    kSourceUnreadable = -3,  // no reader took the source, or the one that did failed
    kWriteFailed = -4,       // the picture was read but the JPEG could not be written
    kInvalidArguments = -7,  // a path is null, quality is not 1..100 or smoothing not 0..100
};

// Reads `sourcePath` (JPEG, BMP, TIFF, PNG, PCX or Photo CD) and writes it to
// `destinationPath` as a baseline JPEG. grayscale == 1 asks for one gray
// component; optimise != 0 for Huffman tables fitted to the picture. A null
// path is absent (-7); an empty one is a path that names nothing. Safe to call
// from several threads at once.
int ConvertToJpeg(const char* sourcePath, const char* destinationPath, int grayscale, int quality,
                  int optimise, int smoothing);

// The reader chain: the first reader, in the order JPEG, BMP, TIFF, PNG, PCX,
// Photo CD, that accepts the file decodes it into `image`. Answers
// kConverted, kSourceMissing or kSourceUnreadable; a file accepted but not
// decoded is never offered to a later reader.
int loadImageFile(const char* sourcePath, PixelImage& image);

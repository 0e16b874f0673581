// velmora-sample: writes a made-up photograph for trying out and measuring
// the converter.
#include "sample_picture.h"
#include "sample_writers.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Applied to every format, so a size accepted for one extension is accepted for all.
constexpr int kLargestSide = 65500; // JPEG's limit

const char kUsage[] =
    "Usage: velmora-sample WIDTH HEIGHT OUTPUT\n"
    "Writes a photo-like picture of WIDTH x HEIGHT pixels (1 to 65500 each) to\n"
    "OUTPUT, as JPEG (quality 92), PNG, 24-bit BMP or LZW-compressed TIFF as its\n"
    "extension says: .jpg/.jpeg, .png, .bmp, .tif/.tiff. The same size always\n"
    "gives the same picture.\n";

// from_chars rejects leading spaces and "+"; stop == end rejects trailing text such as "12px";
// text != end rejects an empty argument.
bool readSide(const char* text, int& side)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, side);
    return error == std::errc() && stop == end && text != end && side >= 1 &&
           side <= kLargestSide;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int width = 0, height = 0;
    // The extension is checked before the picture is made, so a bad name fails fast with exit code
    // 2; write failures give 1.
    if (argc != 4 || !readSide(argv[1], width) || !readSide(argv[2], height) ||
        !isSampleFormatKnown(argv[3])) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const SamplePicture picture = makeSamplePicture(width, height);
    std::string error;
    if (!writeSamplePicture(argv[3], picture, error)) {
        std::fprintf(stderr, "velmora-sample: cannot write %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}

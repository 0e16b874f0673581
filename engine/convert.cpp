#include "convert.h"

#include "file_util.h"
#include "jpeg_codec.h"
#include "pixel_image.h"
#include "readers/bmp_reader.h"
#include "readers/pcd_reader.h"
#include "readers/pcx_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"

namespace {

constexpr int kRefused = 0;

// Opens `path` with `Reader` (extra open arguments, such as a resolution,
// come before the progress callback) and decodes it when the reader accepts.
template <typename Reader, auto... openArguments>
int tryReader(const char* path, PixelImage& image)
{
    Reader reader;
    if (!reader.open(path, image, openArguments..., nullptr)) {
        reader.close();
        return kRefused;
    }
    return reader.decode() == 1 ? kConverted : kSourceUnreadable;
}

using ReaderAttempt = int (*)(const char* path, PixelImage& image);

// Where formats overlap, the first reader that accepts a file decodes it.
constexpr ReaderAttempt kReaderChain[] = {
    tryReader<JpegCodec>,
    tryReader<BmpReader>,
    tryReader<TiffReader>,
    tryReader<PngReader>,
    tryReader<PcxReader>,
    tryReader<PcdReader, 2>,
};

} // namespace

int loadImageFile(const char* sourcePath, PixelImage& image)
{
    if (!FileUtil::exists(sourcePath))
        return kSourceMissing;
    for (const ReaderAttempt attempt : kReaderChain) {
        const int result = attempt(sourcePath, image);
        if (result != kRefused)
            return result;
    }
    return kSourceUnreadable;
}

int ConvertToJpeg(const char* sourcePath, const char* destinationPath, int grayscale, int quality,
                  int optimise, int smoothing)
{
    if (sourcePath == nullptr || destinationPath == nullptr || quality < 1 || quality > 100 ||
        smoothing < 0 || smoothing > 100)
        return kInvalidArguments;
    PixelImage image;
    const int loaded = loadImageFile(sourcePath, image);
    if (loaded != kConverted)
        return loaded;
    JpegCodec codec;
    const int colour = grayscale == 1 ? 0 : 1;
    return codec.write(destinationPath, image, quality, colour, optimise, smoothing, nullptr) == 1
               ? kConverted
               : kWriteFailed;
}

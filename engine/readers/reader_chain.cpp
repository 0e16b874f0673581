#include "readers/reader_chain.h"

#include "input/input_file.h"
#include "jpeg_codec.h"
#include "readers/bmp_reader.h"
#include "readers/gif_reader.h"
#include "readers/heif_reader.h"
#include "readers/pcd_reader.h"
#include "readers/pcx_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"
#include "readers/webp_reader.h"
#include "velmora/convert.h"

namespace {

using ReaderMaker = std::unique_ptr<ImageReader> (*)();

template <typename Reader>
std::unique_ptr<ImageReader> make()
{
    return std::make_unique<Reader>();
}

// Where signatures overlap, the first reader that recognises a file reads it.
constexpr ReaderMaker kReaderChain[] = {
    make<JpegCodec>, make<BmpReader>, make<TiffReader>,
    make<PngReader>, make<PcxReader>, make<PcdReader>,
    make<HeifReader>, make<WebpReader>, make<GifReader>,
};

} // namespace

std::unique_ptr<ImageReader> readerFor(const InputFile& input)
{
    for (const ReaderMaker maker : kReaderChain) {
        auto reader = maker();
        if (reader->recognises(input.head(), input.size()))
            return reader;
    }
    return nullptr;
}

int loadImageFile(const char* sourcePath, PixelImage& image)
{
    InputFile input;
    if (!input.open(sourcePath))
        return input.failure() == FailureCause::notFound ? kSourceMissing : kSourceUnreadable;
    const auto reader = readerFor(input);
    if (!reader || reader->open(input, image, nullptr) != 1)
        return kSourceUnreadable;
    return reader->decode() == 1 ? kConverted : kSourceUnreadable;
}

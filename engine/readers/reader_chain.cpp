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

std::unique_ptr<ImageReader> readerFor(std::span<const uint8_t> head, uint64_t fileSize)
{
    for (const ReaderMaker maker : kReaderChain) {
        auto reader = maker();
        if (reader->recognises(head, fileSize))
            return reader;
    }
    return nullptr;
}

std::unique_ptr<ImageReader> readerFor(const InputFile& input)
{
    return readerFor(input.head(), input.size());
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

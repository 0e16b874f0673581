/*
 * Picks a reader for a file by trying each reader in a fixed chain, and loads whole pictures
 * through it. Each link pairs a factory for a fresh reader with that reader's format names.
 * readerFor makes one reader per link until one recognises the head bytes, and loadImageFile opens
 * the input, finds a reader, opens it, then decodes.
 */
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
#include "velmora/vocabulary.h"

#include <vector>

namespace {

using ReaderMaker = std::unique_ptr<ImageReader> (*)();

template <typename Reader>
std::unique_ptr<ImageReader> make()
{
    return std::make_unique<Reader>();
}

struct ChainLink {
    ReaderMaker make;
    std::span<const PictureFormat> formats;
};

template <typename Reader>
constexpr ChainLink linked()
{
    return {make<Reader>, Reader::kFormats};
}

// Where signatures overlap, the first reader that recognises a file reads it.
constexpr ChainLink kReaderChain[] = {
    linked<JpegCodec>(), linked<BmpReader>(), linked<TiffReader>(),
    linked<PngReader>(), linked<PcxReader>(), linked<PcdReader>(),
    linked<HeifReader>(), linked<WebpReader>(), linked<GifReader>(),
};

} // namespace

std::unique_ptr<ImageReader> readerFor(std::span<const uint8_t> head, uint64_t fileSize)
{
    for (const ChainLink& link : kReaderChain) {
        // A fresh reader is made for each link and destroyed when it does not recognise the file.
        auto reader = link.make();
        if (reader->recognises(head, fileSize))
            return reader;
    }
    return nullptr;
}

std::span<const PictureFormat> chainFormats()
{
    // Built once on the first call and kept for the program's life, so the returned span stays
    // valid.
    static const std::vector<PictureFormat> formats = [] {
        std::vector<PictureFormat> all;
        for (const ChainLink& link : kReaderChain)
            all.insert(all.end(), link.formats.begin(), link.formats.end());
        return all;
    }();
    return formats;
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
    // Any answer from open other than 1 counts as unreadable, the same as finding no reader.
    if (!reader || reader->open(input, image, nullptr) != 1)
        return kSourceUnreadable;
    // A failed decode also gives kSourceUnreadable; kSourceMissing comes only from a file that is
    // not found.
    return reader->decode() == 1 ? kConverted : kSourceUnreadable;
}

#include "convert.h"

#include "decoded_rows.h"
#include "file_util.h"
#include "jpeg_codec.h"
#include "pixel_image.h"
#include "readers/bmp_reader.h"
#include "readers/pcd_reader.h"
#include "readers/pcx_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"

#include <memory>
#include <thread>

namespace {

// A reader whose open accepted the file, ready to decode it.
class AcceptedReader {
public:
    virtual ~AcceptedReader() = default;
    virtual bool decode() = 0;
    // Whether a progress report for row r means rows 0 to r are final.
    virtual bool rowsFinalInOrder() const = 0;
};

template <typename Reader>
class Accepted final : public AcceptedReader {
public:
    Reader reader;
    bool decode() override { return reader.decode() == 1; }
    // Readers that may fill rows out of order say so; the others never do.
    bool rowsFinalInOrder() const override
    {
        if constexpr (requires { reader.rowsFinalInOrder(); })
            return reader.rowsFinalInOrder();
        else
            return true;
    }
};

// Opens `path` with `Reader`; extra open arguments, such as a resolution,
// come before the progress callback.
template <typename Reader, auto... openArguments>
std::unique_ptr<AcceptedReader> openWith(const char* path, PixelImage& image, ProgressCallback progress)
{
    auto accepted = std::make_unique<Accepted<Reader>>();
    if (accepted->reader.open(path, image, openArguments..., progress) != 1) {
        accepted->reader.close();
        return nullptr;
    }
    return accepted;
}

using ReaderOpener = std::unique_ptr<AcceptedReader> (*)(const char*, PixelImage&, ProgressCallback);

// Where formats overlap, the first reader that accepts a file decodes it.
constexpr ReaderOpener kReaderChain[] = {
    openWith<JpegCodec>,
    openWith<BmpReader>,
    openWith<TiffReader>,
    openWith<PngReader>,
    openWith<PcxReader>,
    openWith<PcdReader, 2>,
};

std::unique_ptr<AcceptedReader> openImageFile(const char* path, PixelImage& image, ProgressCallback progress)
{
    for (const ReaderOpener open : kReaderChain) {
        if (auto reader = open(path, image, progress))
            return reader;
    }
    return nullptr;
}

// Progress callbacks carry no context; the decoding thread finds its
// hand-over here.
thread_local DecodedRows* rowsOfThisThread = nullptr;

void handOverDecodedRow(int32_t phase, int32_t, int32_t row, int32_t)
{
    if (phase == kProgressDecoding && rowsOfThisThread != nullptr)
        rowsOfThisThread->rowDone(row);
}

} // namespace

int loadImageFile(const char* sourcePath, PixelImage& image)
{
    if (!FileUtil::exists(sourcePath))
        return kSourceMissing;
    const auto reader = openImageFile(sourcePath, image, nullptr);
    if (!reader)
        return kSourceUnreadable;
    return reader->decode() ? kConverted : kSourceUnreadable;
}

// Same results and files as loading the whole picture and then writing it,
// but the reader decodes on a thread of its own while the writer encodes
// the rows already done.
int ConvertToJpeg(const char* sourcePath, const char* destinationPath, int grayscale, int quality,
                  int optimise, int smoothing)
{
    if (sourcePath == nullptr || destinationPath == nullptr || quality < 1 || quality > 100 ||
        smoothing < 0 || smoothing > 100)
        return kInvalidArguments;
    if (!FileUtil::exists(sourcePath))
        return kSourceMissing;
    PixelImage image;
    const auto reader = openImageFile(sourcePath, image, handOverDecodedRow);
    if (!reader)
        return kSourceUnreadable;

    DecodedRows rows(image, reader->rowsFinalInOrder());
    bool decoded = false;
    std::jthread decoding([&] {
        rowsOfThisThread = &rows;
        decoded = reader->decode();
        rowsOfThisThread = nullptr;
        rows.finish(decoded);
    });
    // The reader allocates the picture before it finishes its first row.
    if (!rows.waitForRow(0))
        return kSourceUnreadable;
    JpegCodec codec;
    const int colour = grayscale == 1 ? 0 : 1;
    const int written = codec.write(destinationPath, image, quality, colour, optimise, smoothing, nullptr, &rows);
    decoding.join();
    if (!decoded)
        return kSourceUnreadable;
    return written == 1 ? kConverted : kWriteFailed;
}

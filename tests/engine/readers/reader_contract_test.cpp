// What every reader of the chain promises, checked on each of them with a
// small file of its format: decode needs an open reader and ends closed,
// close may be called again and again, the target is sized to the picture
// only by decode, every row is reported, the last one once more, and the
// reader opens the next file as if new.
#include "codec_fixtures.h"
#include "decoded_picture.h"
#include "format_fixtures.h"
#include "jpeg_codec.h"
#include "readers/bmp_reader.h"
#include "readers/gif_reader.h"
#include "readers/heif_reader.h"
#include "readers/pcd_reader.h"
#include "readers/pcx_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"
#include "readers/webp_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ReaderCase {
    const char* name;
    std::function<std::unique_ptr<ImageReader>()> make;
    std::string path; // a file of the reader's format
    uint32_t width, height;
};

template <typename Reader>
std::unique_ptr<ImageReader> make()
{
    return std::make_unique<Reader>();
}

class ReaderContractTest : public TempFolderTest {
protected:
    std::vector<ReaderCase> everyReader()
    {
        const TestPicture picture = makeGradientPicture(6, 5);
        const auto file = [this](const char* name, const std::vector<uint8_t>& bytes) {
            writeFileBytes(temp_.file(name), bytes);
            return temp_.file(name);
        };
        writeTiff(temp_.file("picture.tif"), {picture});
        TestPicture indices{6, 5, 1, {}};
        for (int i = 0; i < 30; ++i)
            indices.pixels.push_back(static_cast<uint8_t>(i));
        return {
            {"JPEG", make<JpegCodec>, file("picture.jpg", encodeJpegFixture(picture)), 6, 5},
            {"BMP", make<BmpReader>, file("picture.bmp", makeBmp(picture)), 6, 5},
            {"TIFF", make<TiffReader>, temp_.file("picture.tif"), 6, 5},
            {"PNG", make<PngReader>, file("picture.png", makePng(picture)), 6, 5},
            {"PCX", make<PcxReader>, file("picture.pcx", makePcx(picture)), 6, 5},
            {"Photo CD", [] { return std::make_unique<PcdReader>(0); },
             file("picture.pcd", makePhotoCd(uniformPhotoCdSamples(0, 90, 150, 140))), 192, 128},
            {"HEIC", make<HeifReader>, file("picture.heic", makeHeif(picture)), 6, 5},
            {"AVIF", make<HeifReader>, file("picture.avif", makeHeif(picture, {.codec = HeifCodec::av1})), 6, 5},
            {"WebP", make<WebpReader>, file("picture.webp", makeWebp(picture)), 6, 5},
            {"GIF", make<GifReader>, file("picture.gif", makeGif({{.indices = indices}}, {.palette = makeGifPalette()})),
             6, 5},
        };
    }
};

TEST_F(ReaderContractTest, EveryReaderKeepsTheContract)
{
    for (const ReaderCase& c : everyReader()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ImageReader> reader = c.make();
        PixelImage image;
        EXPECT_EQ(reader->decode(), 0) << "nothing is open";

        // Open reads the header only; close gives everything back, as often
        // as it is called.
        ASSERT_EQ(reader->open(c.path.c_str(), image, nullptr), 1) << reader->failureDetail();
        EXPECT_EQ(reader->width(), c.width);
        EXPECT_EQ(reader->height(), c.height);
        EXPECT_EQ(image.width(), 0) << "nothing is allocated before decode";
        EXPECT_EQ(reader->close(), 1);
        EXPECT_EQ(reader->close(), 1);
        EXPECT_EQ(reader->decode(), 0) << "a closed reader decodes nothing";

        // Opened again: decode sizes the target, reports rows and ends closed.
        progressReports().clear();
        ASSERT_EQ(reader->open(c.path.c_str(), image, recordProgress), 1) << reader->failureDetail();
        ASSERT_EQ(reader->decode(), 1) << reader->failureDetail();
        EXPECT_EQ(image.width(), static_cast<int32_t>(c.width));
        EXPECT_EQ(image.height(), static_cast<int32_t>(c.height));
        EXPECT_EQ(reader->decode(), 0) << "decode ends closed";
        EXPECT_EQ(reader->close(), 1);

        const std::vector<ProgressReport>& reports = progressReports();
        ASSERT_GE(reports.size(), 2u);
        // The rows up to the last (Photo CD reports each pair of rows by
        // its upper one), then the last row once more when the picture is
        // complete.
        const ProgressReport last{kProgressDecoding, 100, static_cast<int32_t>(c.height) - 1, 0};
        EXPECT_EQ(reports.back(), last);
        EXPECT_GE(reports[reports.size() - 2].row, static_cast<int32_t>(c.height) - 2);
        for (const ProgressReport& report : reports) {
            EXPECT_EQ(report.phase, kProgressDecoding);
            EXPECT_GE(report.row, 0);
            EXPECT_LT(report.row, static_cast<int32_t>(c.height));
            // The share of rows done, whatever the rounding.
            EXPECT_NEAR(report.percent, (report.row + 1) * 100.0 / c.height, 1.0);
        }
        image.release();
        EXPECT_TRUE(temp_.pixelStoreFiles().empty());
    }
}

} // namespace

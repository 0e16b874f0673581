/*
 * Helpers shared by the reader tests. pictureOf copies a PixelImage into a TestPicture of packed
 * bytes, expanding an 8-bit paletted target to red, green and blue. samePicture compares shape and
 * then bytes, naming the first differing pixel and channel. recordProgress appends each callback
 * to one static list, which reportsRows checks against the rows a decode should report followed by
 * one final report.
 */
#include "decoded_picture.h"

#include "input/progress.h"

#include <cmath>
#include <cstring>

TestPicture pictureOf(const PixelImage& image)
{
    TestPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    // A paletted target is 8 bits with a non-empty palette. Other targets give bitsPerPixel / 8
    // channels, such as 4 for 32 bits or 1 for 8 bits without a palette.
    const bool paletted = image.bitsPerPixel() == 8 && image.paletteSize() > 0;
    picture.channels = paletted ? 3 : static_cast<int>(image.bitsPerPixel() / 8);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * picture.channels);
    if (!paletted) {
        if (!picture.pixels.empty())
            std::memcpy(picture.pixels.data(), image.pixels(), picture.pixels.size());
        return picture;
    }
    const PaletteEntry* entries = image.palette().entries();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t index = image.row(y)[x];
            // An out-of-range index is reported and its pixel stays at the zeros left by resize.
            if (index >= image.paletteSize()) {
                ADD_FAILURE() << "index " << int(index) << " outside the palette at " << x << ","
                              << y;
                continue;
            }
            uint8_t* out = picture.row(y) + 3 * x;
            out[0] = entries[index].red;
            out[1] = entries[index].green;
            out[2] = entries[index].blue;
        }
    }
    return picture;
}

::testing::AssertionResult samePicture(const TestPicture& actual, const TestPicture& expected)
{
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.channels != expected.channels)
        return ::testing::AssertionFailure()
               << "shape " << actual.width << "x" << actual.height << "x" << actual.channels
               << ", expected " << expected.width << "x" << expected.height << "x"
               << expected.channels;
    // Equal shapes mean equal sizes, so expected is indexed in range.
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] != expected.pixels[i]) {
            const size_t pixel = i / actual.channels;
            return ::testing::AssertionFailure()
                   << "pixel " << pixel % actual.width << "," << pixel / actual.width
                   << " channel " << i % actual.channels << " is " << int(actual.pixels[i])
                   << ", expected " << int(expected.pixels[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> paletteOf(const PixelImage& image)
{
    std::vector<uint8_t> colours;
    for (int32_t i = 0; i < image.palette().count(); ++i) {
        const PaletteEntry& entry = image.palette().entries()[i];
        colours.insert(colours.end(), {entry.red, entry.green, entry.blue});
    }
    return colours;
}

void PrintTo(const ProgressReport& report, std::ostream* out)
{
    *out << "(phase " << report.phase << ", " << report.percent << "%, row " << report.row
         << ", " << report.reserved << ")";
}

std::vector<ProgressReport>& progressReports()
{
    // One list for the whole process, because the callback is a free function with no context.
    // Callers clear it before an open.
    static std::vector<ProgressReport> reports;
    return reports;
}

void recordProgress(int32_t phase, int32_t percent, int32_t row, int32_t reserved)
{
    progressReports().push_back({phase, percent, row, reserved});
}

::testing::AssertionResult reportsRows(const std::vector<ProgressReport>& reports,
                                       const std::vector<int32_t>& rows, int32_t height)
{
    // One report per listed row plus the final one.
    if (reports.size() != rows.size() + 1)
        return ::testing::AssertionFailure() << reports.size() << " reports for " << rows.size() << " rows";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ProgressReport& report = reports[i];
        // The percent expected after row r is (r + 1) / height, within one point; for height 3,
        // row 0 gives 33.3.
        const double share = (rows[i] + 1) * 100.0 / height;
        if (report.phase != kProgressDecoding || report.row != rows[i] || report.reserved != 0 ||
            std::abs(report.percent - share) > 1.0)
            return ::testing::AssertionFailure() << "report " << i << " is " << ::testing::PrintToString(report)
                                                 << ", not row " << rows[i] << " at about " << share << "%";
    }
    // The final report repeats the last row at exactly 100 percent.
    const ProgressReport last{kProgressDecoding, 100, height - 1, 0};
    if (!(reports.back() == last))
        return ::testing::AssertionFailure() << "the last report is " << ::testing::PrintToString(reports.back());
    return ::testing::AssertionSuccess();
}

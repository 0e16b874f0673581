// A target file size: the highest quality whose output fits, and its output
// byte for byte as a plain conversion at that quality writes it.
#include "image_fixtures.h"
#include "temp_folder.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

namespace {

class TargetSizeTest : public TempFolderTest {
protected:
    // Builds a request that writes out.jpg from the source. A targetBytes of 0 is how plainOutputs
    // asks for an ordinary conversion at the given quality; any other value asks the engine to
    // choose the quality.
    ConversionRequest request(const std::string& source, uint64_t targetBytes, int quality = 70)
    {
        ConversionRequest request;
        request.sourcePath = source;
        request.destinationPath = temp_.file("out.jpg");
        // Removing the previous output first means a conversion that writes nothing leaves no file
        // behind. That way readFileBytes and the exists check cannot pick up bytes from an earlier
        // conversion.
        std::filesystem::remove(request.destinationPath);
        request.quality = quality;
        request.targetBytes = targetBytes;
        request.fast = fast_;
        return request;
    }

    // The plain encoder instead of the default one.
    bool fast_ = false;

    // Every quality's plain output.
    std::map<int, std::vector<uint8_t>> plainOutputs(const std::string& source)
    {
        std::map<int, std::vector<uint8_t>> outputs;
        // One hundred conversions, qualities 1 to 100, each read back before the next one
        // overwrites out.jpg.
        for (int quality = 1; quality <= 100; ++quality) {
            const ConversionReport report = convertImage(request(source, 0, quality));
            EXPECT_EQ(report.result, kConverted);
            outputs[quality] = readFileBytes(temp_.file("out.jpg"));
        }
        return outputs;
    }
};

TEST_F(TargetSizeTest, ChoosesTheHighestQualityThatFits)
{
    // The wide picture is searched through a sample of its columns, the
    // small one through whole encodes; with each encoder.
    for (const auto& [width, height, fast] : {std::tuple{320, 240, false}, {1100, 200, false},
                                              {320, 240, true}, {1100, 200, true}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << (fast ? " fast" : ""));
        fast_ = fast;
        const std::string source = temp_.file("source.jpg");
        writeJpegFixture(source, makeGrainyPicture(width, height));
        const auto plain = plainOutputs(source);
        const auto size = [&](int quality) { return uint64_t(plain.at(quality).size()); };
        // Targets at the edges: an output's exact size must fit, and one byte below size(51) or
        // size(86) must keep that quality out. Twice the quality-100 size must give 100, size(1)
        // must still find a quality, and the midpoint of qualities 30 and 31 falls between two
        // outputs.
        const uint64_t targets[] = {
            size(15),          size(50),     size(51) - 1,  size(85), size(86) - 1,
            size(100),         size(100) * 2, size(1),      (size(30) + size(31)) / 2,
        };
        for (const uint64_t target : targets) {
            SCOPED_TRACE(target);
            const ConversionReport report = convertImage(request(source, target));
            ASSERT_EQ(report.result, kConverted) << report.detail;
            const int quality = report.qualityUsed;
            ASSERT_GE(quality, 1);
            // Sizes need not grow with quality, so the check is only that the chosen quality fits
            // and the one above it does not.
            EXPECT_LE(size(quality), target);
            if (quality < 100) {
                EXPECT_GT(size(quality + 1), target) << "quality " << quality + 1 << " fits as well";
            }
            // The output of the search must match the plain conversion at the reported quality,
            // byte for byte.
            EXPECT_EQ(readFileBytes(temp_.file("out.jpg")), plain.at(quality));
            EXPECT_EQ(report.bytesWritten, size(quality));
        }
    }
}

TEST_F(TargetSizeTest, TargetBelowQualityOneFailsAndWritesNothing)
{
    const std::string source = temp_.file("source.jpg");
    writeJpegFixture(source, makeGrainyPicture(320, 240));
    const uint64_t smallest = convertImage(request(source, 0, 1)).bytesWritten;
    // One byte under the size at quality 1 cannot be met at any quality.
    const ConversionReport report = convertImage(request(source, smallest - 1));
    EXPECT_EQ(report.result, kWriteFailed);
    EXPECT_EQ(report.cause, FailureCause::targetUnreachable);
    // The size is given in KiB rounded up: 1025 bytes gives (1025 + 1023) / 1024 = 2.
    EXPECT_NE(report.detail.find("quality 1 gives " + std::to_string((smallest + 1023) / 1024) + " KiB"),
              std::string::npos)
        << report.detail;
    EXPECT_NE(report.detail.find("smaller width"), std::string::npos) << report.detail;
    EXPECT_FALSE(std::filesystem::exists(temp_.file("out.jpg")));
}

} // namespace

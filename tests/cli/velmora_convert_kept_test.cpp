// Which JPEGs velmora-convert leaves as they were: results that save less
// than --min-saving, so that runs over their own results converge; never a
// damaged source; and --lossless, which rewrites instead of converting.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// Adds a byte-for-byte snapshot of every file under the work folder, keyed by relative path, so
// whole folders can be compared before and after a run.
class KeptJpegTest : public ConvertToolTest {
protected:
    std::map<std::string, Bytes> contents() const
    {
        std::map<std::string, Bytes> all;
        for (const std::string& name : files())
            all[name] = readFileBytes(at(name));
        return all;
    }
};

TEST_F(KeptJpegTest, ASecondInPlaceRunChangesNoFile)
{
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--lossless"}, {"--progressive"}}) {
        SCOPED_TRACE(testing::PrintToString(mode));
        // The sources are written fresh for each mode, because the runs of the previous mode
        // rewrote them in place.
        writeJpegFixture(at("a.jpg"), makeGrainyPicture(200, 150), {.quality = 95});
        writeJpegFixture(at("b.jpg"), makeGrainyPicture(120, 90, 8), {.quality = 90, .progressive = true});
        writeJpegFixture(at("c.jpg"), makeGradientPicture(64, 48), {.quality = 98});
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), {"--in-place", "a.jpg", "b.jpg", "c.jpg"});
        const ProgramRun first = run(arguments);
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        // The first run may change the files; the second one must leave all three byte for byte as
        // they are, which shows that in-place runs converge.
        const auto once = contents();
        EXPECT_EQ(once.size(), 3u);

        const ProgramRun second = run(arguments);
        ASSERT_EQ(second.exitStatus, 0) << second.err;
        EXPECT_EQ(contents(), once) << first.out << second.out;
        // The summary of the second run must count all three files as kept.
        EXPECT_NE(second.out.find("3 kept as they were"), std::string::npos) << second.out;
    }
}

TEST_F(KeptJpegTest, MinSavingDecidesWhichResultsAreWritten)
{
    writeJpegFixture(at("photo.jpg"), makeGrainyPicture(200, 150), {.quality = 95});
    const Bytes source = readFileBytes(at("photo.jpg"));
    struct Case {
        std::vector<std::string> arguments;
        bool kept;
    };
    // At quality 70 this photo shrinks by far more than 1 %, and by far
    // less than 99 %.
    const Case cases[] = {
        {{}, false},
        {{"--min-saving", "0"}, false},
        {{"--min-saving", "99"}, true},
        {{"--min-saving", "99", "--allow-larger"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-f", "-o", "out.jpg", "photo.jpg"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // A kept result must be reported and must give out.jpg exactly the pixels of the source,
        // while a written result differs from them. The last case shows --allow-larger undoing the
        // keep that --min-saving 99 causes.
        EXPECT_EQ(result.out.find("kept as it was") != std::string::npos, c.kept) << result.out;
        const double difference =
            meanAbsoluteDifference(decodeJpegFixture(at("out.jpg")), decodeJpegFixture(at("photo.jpg")));
        EXPECT_EQ(difference == 0.0, c.kept) << difference;
        // Writing to out.jpg never touches the source.
        EXPECT_EQ(readFileBytes(at("photo.jpg")), source);
    }
}

// A cut-off JPEG salvaged at a high quality is larger than what is left of
// it; the damaged bytes must still not stand as the result.
TEST_F(KeptJpegTest, SalvageNeverKeepsTheDamagedSource)
{
    // Cutting a quality 40 encoding in half leaves a file whose data stops partway, which the run
    // reports as data ending early.
    Bytes bytes = encodeJpegFixture(makeGrainyPicture(160, 120), {.quality = 40});
    bytes.resize(bytes.size() / 2);
    writeFileBytes(at("cut.jpg"), bytes);
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-q", "100"}, {"--lossless"}}) {
        SCOPED_TRACE(mode[0]);
        // Each mode starts again from the cut bytes, because the previous in-place run replaced
        // them.
        writeFileBytes(at("cut.jpg"), bytes);
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), {"--salvage", "--in-place", "cut.jpg"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out.find("kept"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("data ends early"), std::string::npos) << result.err;
        const Bytes written = readFileBytes(at("cut.jpg"));
        EXPECT_NE(written, bytes);
        ASSERT_GE(written.size(), 2u);
        // 0xD9 is the second byte of the JPEG end-of-image marker FF D9. Together with the full
        // height of 120 rows, it shows that a complete picture was written and not the cut source.
        EXPECT_EQ(written.back(), 0xD9);
        EXPECT_EQ(decodeJpegFixture(at("cut.jpg")).height, 120);
    }
}

TEST_F(KeptJpegTest, LosslessRewritesJpegsAndConvertsTheRest)
{
    writeJpegFixture(at("photo.jpg"), makeGrainyPicture(200, 150), {.quality = 90});
    writeFileBytes(at("scan.pcx"), makePcx(makeGradientPicture(16, 8, 1)));
    const TestPicture pixels = decodeJpegFixture(at("photo.jpg"));
    // At -q 10 a re-encoding would change the pixels, so a zero difference proves that photo.jpg
    // was rewritten rather than converted; the PCX has no JPEG data to rewrite and is converted.
    const ProgramRun result = run({"--lossless", "-q", "10", "-o", "out/", "photo.jpg", "scan.pcx"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(at("out/photo.jpg")), pixels), 0.0);
    // The lossless rewrite must still come out smaller than its source.
    EXPECT_LT(readFileBytes(at("out/photo.jpg")).size(), readFileBytes(at("photo.jpg")).size());
    expectPicture("out/scan.jpg", 16, 8);
}

} // namespace

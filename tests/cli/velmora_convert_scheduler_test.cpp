// velmora-convert spread over job slots the way the README shows for several
// machines: GNU parallel feeding lists of names, and shards that each take
// every Nth name (a Slurm array or an indexed Kubernetes Job). Each gives
// the same files, byte for byte, as one plain run.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class ConvertSchedulerTest : public ConvertToolTest {
protected:
    // A small library of several formats in nested folders, with a file
    // that is not a picture.
    void makeLibrary() const
    {
        for (int i = 0; i < 12; ++i) {
            const std::string folder = "lib/" + std::to_string(i % 3) + "/" + std::to_string(i % 2) + "/";
            const TestPicture picture = makeGradientPicture(40 + 4 * i, 30 + 2 * i);
            fs::create_directories(at(folder));
            if (i % 3 == 0)
                writeFileBytes(at(folder + "p" + std::to_string(i) + ".png"), makePng(picture));
            else if (i % 3 == 1)
                writeFileBytes(at(folder + "b" + std::to_string(i) + ".bmp"), makeBmp(picture));
            else
                writeJpegFixture(at(folder + "j" + std::to_string(i) + ".jpg"), picture);
        }
        writeFileBytes(at("lib/readme.txt"), Bytes(100, 'x'));
    }

    // The files below `folder` of the work folder, by path below it, with their bytes.
    std::map<std::string, Bytes> tree(const std::string& folder) const
    {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::recursive_directory_iterator(at(folder)))
            if (entry.is_regular_file())
                files.emplace(fs::relative(entry.path(), at(folder)).string(), readFileBytes(entry.path()));
        return files;
    }

    ProgramRun shell(const std::string& script) const
    {
        ProgramSetup setup;
        setup.environment = {std::string("VELMORA_CONVERT=") + VELMORA_CONVERT_PATH};
        return runProgram("/bin/sh", {"-c", script}, at("lib"), capture_, setup);
    }
};

TEST_F(ConvertSchedulerTest, SpreadRunsWriteWhatOnePlainRunWrites)
{
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (tools/setup.sh installs it)";
    makeLibrary();
    const ProgramRun plain = shell("\"$VELMORA_CONVERT\" -r -o ../plain .");
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const auto expected = tree("plain");
    ASSERT_EQ(expected.size(), 12u);

    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"GNU parallel, three slots, lists of two names each",
         "find . -type f -print0 | parallel --will-cite --pipe --recend '\\0' -N 2 -j 3 "
         "\"$VELMORA_CONVERT\" --files-from - -0 --update --json -o ../spread > ../report.jsonl"},
        {"three shards, each taking every third name",
         "for index in 0 1 2; do find . -type f | sort | awk -v n=3 -v i=$index 'NR % n == i' | "
         "\"$VELMORA_CONVERT\" --files-from - --update --json -o ../spread >> ../report.jsonl || exit; done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("spread"));
        const ProgramRun spread = shell(c.script);
        EXPECT_EQ(spread.exitStatus, 0) << spread.err;
        EXPECT_EQ(tree("spread"), expected);
        // The JSON lines of all jobs together: one for every picture.
        const Bytes report = readFileBytes(at("report.jsonl"));
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 12);
        fs::remove(at("report.jsonl"));

        // Started again, every job finds its work done.
        const ProgramRun again = shell(c.script);
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        const Bytes second = readFileBytes(at("report.jsonl"));
        const std::string text(second.begin(), second.end());
        size_t upToDate = 0;
        for (size_t at = text.find("\"up to date\""); at != std::string::npos; at = text.find("\"up to date\"", at + 1))
            ++upToDate;
        EXPECT_EQ(upToDate, 12u) << text;
        fs::remove(at("report.jsonl"));
    }
}

} // namespace
